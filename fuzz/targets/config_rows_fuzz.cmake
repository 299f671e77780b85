set(config_rows_fuzz_dict config.dict)
# Built stored configurations whose rows come from the input.
set(config_rows_fuzz_max_len 512)
vantrel_fuzzer(config_rows_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/config_rows_fuzz.cpp vantrel_config classkit)
