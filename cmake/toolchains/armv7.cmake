# ARMv7-A panels: Thumb-2 with the VFP. VANTREL_ARMV7_FLOAT_ABI picks the
# calling convention of the panel's userland:
#   hard    floating-point arguments in VFP registers (armhf userland,
#           Debian's arm-linux-gnueabihf); the default
#   softfp  VFP instructions, arguments in core registers (armel userland,
#           Debian's arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
if(NOT VANTREL_ARMV7_FLOAT_ABI)
  set(VANTREL_ARMV7_FLOAT_ABI hard)
endif()
set(VANTREL_ARMV7_FLOAT_ABI ${VANTREL_ARMV7_FLOAT_ABI} CACHE STRING "ARMv7 float ABI: hard or softfp")
set_property(CACHE VANTREL_ARMV7_FLOAT_ABI PROPERTY STRINGS hard softfp)
if(VANTREL_ARMV7_FLOAT_ABI STREQUAL "hard")
  set(VANTREL_DEFAULT_TRIPLET arm-linux-gnueabihf)
  set(VANTREL_ARCH_FLAGS "-march=armv7-a+fp -mthumb -mfloat-abi=hard")
  # qemu's model of the oldest processor of such panels (the tests run on
  # it, so an instruction it does not have fails a test, not a panel).
  set(VANTREL_QEMU_CPU cortex-a8)
elseif(VANTREL_ARMV7_FLOAT_ABI STREQUAL "softfp")
  set(VANTREL_DEFAULT_TRIPLET arm-linux-gnueabi)
  # "+fp" selects the VFP: without it GCC makes softfp plain soft float.
  set(VANTREL_ARCH_FLAGS "-march=armv7-a+fp -mthumb -mfloat-abi=softfp")
  set(VANTREL_QEMU_CPU cortex-a7)
else()
  message(FATAL_ERROR "VANTREL_ARMV7_FLOAT_ABI is '${VANTREL_ARMV7_FLOAT_ABI}': hard or softfp")
endif()
set(VANTREL_TARGET "armv7" CACHE STRING "" FORCE)
include(${CMAKE_CURRENT_LIST_DIR}/ArmCommon.cmake)
