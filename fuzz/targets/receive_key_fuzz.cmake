# The keyed receive path against the plain one, on its own corpus of
# encrypted and plain frames. Two workers like receive_fuzz: each run scans
# the stream three times (plain, keyed, the keyed link).
set(receive_key_fuzz_max_len 24576)
set(receive_key_fuzz_workers 2)
vantrel_fuzzer(receive_key_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/receive_key_fuzz.cpp
  vantrel_link vantrel_frame standin_scriptedlink classkit hosttools fuzz_reference_crc)
