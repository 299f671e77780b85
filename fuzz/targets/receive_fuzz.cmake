set(receive_fuzz_max_len 24576)
vantrel_fuzzer(receive_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/receive_fuzz.cpp
  vantrel_link vantrel_frame testhost classkit hosttools fuzz_reference_crc)
