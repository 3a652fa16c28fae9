# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu compilers.
# The C++ runtime is linked in, so that the programs need only the C library
# of the machine (or of QEMU_LD_PREFIX) they run on. Tests run under
# qemu-aarch64 when it is there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")

# MIZUTORI_AARCH64_RUNTIME: an unpacked arm64 C library (a folder holding
# lib/aarch64-linux-gnu) that the programs load directly, so that an emulator
# needs no QEMU_LD_PREFIX, which would take "/" itself for that folder.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIZUTORI_AARCH64_RUNTIME)
if(MIZUTORI_AARCH64_RUNTIME)
  set(lib "${MIZUTORI_AARCH64_RUNTIME}/lib/aarch64-linux-gnu")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
         " -Wl,--dynamic-linker=${lib}/ld-linux-aarch64.so.1 -Wl,-rpath,${lib}")
endif()

find_program(MIZUTORI_QEMU_AARCH64 qemu-aarch64)
if(MIZUTORI_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIZUTORI_QEMU_AARCH64})
endif()
