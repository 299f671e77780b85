vantrel_fuzzer(receive_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/receive_fuzz.cpp vantrel_link vantrel_frame testhost classkit hosttools)
