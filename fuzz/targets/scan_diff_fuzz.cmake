# The driver's frame scanner against the platform's own cutter and checker,
# on receive_fuzz's corpus. The platform's three files are built here so the
# target exists where the tools are not built (the fuzz preset).
set(scan_diff_fuzz_corpus receive_fuzz)
set(scan_diff_fuzz_max_len 24576)
set(scan_diff_fuzz_workers 2)
add_library(fuzz_platform_cutter STATIC
  ${PROJECT_SOURCE_DIR}/tools/platform/dialogue/FrameCutter.cpp ${PROJECT_SOURCE_DIR}/tools/common/FrameVerdict.cpp
  ${PROJECT_SOURCE_DIR}/tools/common/FrameLayout.cpp)
target_link_libraries(fuzz_platform_cutter PUBLIC vantrel_includes vantrel_common PRIVATE vantrel_warnings)
vantrel_fuzzer(scan_diff_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/scan_diff_fuzz.cpp
  vantrel_frame fuzz_platform_cutter fuzz_reference_crc)
