set(dispatch_fuzz_workers 4)
vantrel_fuzzer(dispatch_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/dispatch_fuzz.cpp vantrel_device testhost classkit hosttools)
