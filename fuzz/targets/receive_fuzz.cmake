set(receive_fuzz_max_len 24576)
vantrel_fuzzer(receive_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/receive_fuzz.cpp vantrel_link vantrel_frame testhost classkit hosttools)
# The model's oracle is the reference CRC of the test support (which has no
# gtest in it), so the fuzzer and the unit tests share one copy. It is the
# test's own code, so it gets no coverage instrumentation: the fuzzer is
# steered by the driver's branches only.
foreach(t receive_fuzz_replay receive_fuzz)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FrameMaker.cpp)
  endif()
endforeach()
if(VANTREL_FUZZ)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/FrameMaker.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-sanitize=fuzzer-no-link;-fno-sanitize=fuzzer")
endif()
