vantrel_fuzzer(getvalue_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/getvalue_fuzz.cpp vantrel_commands testhost classkit)
