# ARMv5 panels: ARM state, soft-float EABI (Debian's arm-linux-gnueabi).
set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(VANTREL_DEFAULT_TRIPLET arm-linux-gnueabi)
set(VANTREL_ARCH_FLAGS "-march=armv5te -marm")
# The tests run on qemu's model of the panels' processor, so an instruction
# it does not have fails a test rather than a panel.
set(VANTREL_QEMU_CPU arm926)
set(VANTREL_TARGET "armv5" CACHE STRING "" FORCE)
include(${CMAKE_CURRENT_LIST_DIR}/ArmCommon.cmake)
