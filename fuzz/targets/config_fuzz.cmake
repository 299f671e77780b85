set(config_fuzz_dict config.dict)
set(config_fuzz_workers 3)
vantrel_fuzzer(config_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/config_fuzz.cpp vantrel_config classkit)
