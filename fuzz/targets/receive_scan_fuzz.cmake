# The receive path without the model, on receive_fuzz's corpus.
set(receive_scan_fuzz_corpus receive_fuzz)
set(receive_scan_fuzz_max_len 24576)
vantrel_fuzzer(receive_scan_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/receive_scan_fuzz.cpp
  vantrel_link vantrel_frame standin_scriptedlink classkit hosttools fuzz_reference_crc)
