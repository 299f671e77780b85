# The plug-in's SM4 and CP-content cipher against OpenSSL's. Native only:
# the ARM builds have no libcrypto (their frame tests check a table of
# OpenSSL's answers instead). The oracle gets no coverage instrumentation,
# so the fuzzer is steered by the plug-in's branches alone.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(OpenSSL 3 COMPONENTS Crypto)
endif()
if(OpenSSL_FOUND AND NOT CMAKE_CROSSCOMPILING)
  add_library(fuzz_reference_sm4 STATIC ${PROJECT_SOURCE_DIR}/tests/unit/frame_openssl/OpenSslSm4.cpp)
  target_link_libraries(fuzz_reference_sm4 PUBLIC vantrel_includes OpenSSL::Crypto PRIVATE vantrel_warnings)
  if(VANTREL_FUZZ)
    target_compile_options(fuzz_reference_sm4 PRIVATE -fno-sanitize=fuzzer-no-link -fno-sanitize=fuzzer)
  endif()
  # A frame's data segment is at most 10011 bytes; with the key and room to spare.
  set(sm4_diff_fuzz_max_len 12288)
  vantrel_fuzzer(sm4_diff_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/sm4_diff_fuzz.cpp vantrel_frame fuzz_reference_sm4)
endif()
