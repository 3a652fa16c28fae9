# The search run, the file scan, the entry format and the file-name filter.
target_sources(mizutori_core PRIVATE
  blockscan.cpp
  filefilter.cpp
  filescan.cpp
  hitentry.cpp
  scandispatch.cpp
  scankernel_neon.cpp
  scankernel_portable.cpp
  scankernel_x86.cpp
  scanpool.cpp
  searchrun.cpp)
find_package(Threads REQUIRED)
target_link_libraries(mizutori_core PUBLIC Threads::Threads)
