set(receive_fuzz_max_len 24576)
set(receive_fuzz_workers 2)
vantrel_fuzzer(receive_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/receive_fuzz.cpp
  vantrel_link vantrel_frame standin_scriptedlink classkit hosttools fuzz_reference_crc)
