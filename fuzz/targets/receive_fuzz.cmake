vantrel_fuzzer(receive_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/receive_fuzz.cpp vantrel_link vantrel_frame testhost classkit hosttools)
# The model's oracle is the bit-by-bit CRC of the test support (which has no
# gtest in it), so the fuzzer and the unit tests share one copy.
foreach(t receive_fuzz_replay receive_fuzz)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FrameMaker.cpp)
  endif()
endforeach()
