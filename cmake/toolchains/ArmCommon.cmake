# What both ARM toolchain files share. Before including it a toolchain file
# sets VANTREL_DEFAULT_TRIPLET (Debian's cross compiler of the target),
# VANTREL_ARCH_FLAGS and VANTREL_QEMU_CPU (qemu's processor model for the
# tests).
#
# A panel maker's SDK is used by giving its compiler prefix and its sysroot:
#   -DVANTREL_CROSS_PREFIX=/opt/sdk/bin/arm-linux-gnueabihf-
#   -DCMAKE_SYSROOT=/opt/sdk/sysroot
# Without them the build uses Debian's cross toolchain and its libraries.
set(CMAKE_SYSTEM_NAME Linux)

if(NOT VANTREL_CROSS_PREFIX)
  set(VANTREL_CROSS_PREFIX ${VANTREL_DEFAULT_TRIPLET}-)
endif()
set(VANTREL_CROSS_PREFIX ${VANTREL_CROSS_PREFIX} CACHE STRING "Cross compiler prefix (path and triplet, ending in '-')")
# try_compile projects read this file again; they need the same choices.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_CROSS_PREFIX VANTREL_ARMV7_FLOAT_ABI)

set(CMAKE_C_COMPILER ${VANTREL_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${VANTREL_CROSS_PREFIX}g++)
set(CMAKE_C_FLAGS_INIT "${VANTREL_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VANTREL_ARCH_FLAGS}")

# The triplet names the target's folders (multiarch library paths, iconv
# modules) for the emulator.
get_filename_component(vantrel_prefix_name "${VANTREL_CROSS_PREFIX}" NAME)
string(REGEX REPLACE "-$" "" VANTREL_TRIPLET "${vantrel_prefix_name}")

if(CMAKE_SYSROOT)
  # CMake searches the sysroot itself and passes --sysroot to the compiler.
  set(vantrel_target_root ${CMAKE_SYSROOT})
else()
  set(vantrel_target_root /usr/${VANTREL_DEFAULT_TRIPLET})
  set(CMAKE_FIND_ROOT_PATH ${vantrel_target_root})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under qemu-user on the processor model, with the target's
# libraries and iconv modules.
set(VANTREL_QEMU_RUN ${CMAKE_CURRENT_LIST_DIR}/../../scripts/qemu-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_QEMU_RUN};${VANTREL_TRIPLET};${vantrel_target_root};${VANTREL_QEMU_CPU})
