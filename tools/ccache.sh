# Sourced by the stages (after they set $root): every compiler call goes
# through ccache when it is installed, its cache in a folder that outlives the
# build trees (CCACHE_DIR when set), so that a fresh build tree or the
# package's copy of the sources builds from the cache. $launcher holds the
# CMake option for build trees configured before, which read the environment
# no more.
launcher=""
if command -v ccache >/dev/null 2>&1; then
  CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
  # Paths inside the tree are hashed relative to it: the package's copy in
  # build-deb/src hits what its last build left.
  CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  # The precompiled headers of the tests hit only when their time stamps and
  # the defines they were made with are not compared.
  CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_DIR CCACHE_BASEDIR CCACHE_SLOPPINESS CMAKE_CXX_COMPILER_LAUNCHER
  mkdir -p "$CCACHE_DIR"
  launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
