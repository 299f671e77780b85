set(template_fuzz_workers 3)
vantrel_fuzzer(template_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/template_fuzz.cpp vantrel_commands classkit)
