# The platform's and the host's own parsers: what faces the network (the
# cutter and the decoder), the operator (request lines, the web view's
# request bodies, replay captures) and the project file. Built where the
# tools are.
if(TARGET vantrel_platform)
  set(platform_cutter_fuzz_max_len 24576)
  set(platform_cutter_fuzz_workers 2)
  vantrel_fuzzer(platform_cutter_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/platform_cutter_fuzz.cpp vantrel_platform)
  set(platform_decoder_fuzz_max_len 12000)
  set(platform_decoder_fuzz_workers 4)
  vantrel_fuzzer(platform_decoder_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/platform_decoder_fuzz.cpp
    vantrel_platform fuzz_reference_crc)
  set(platform_request_fuzz_max_len 1024)
  set(platform_request_fuzz_dict request.dict)
  vantrel_fuzzer(platform_request_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/platform_request_fuzz.cpp vantrel_platform)
  set(web_body_fuzz_max_len 4096)
  set(web_body_fuzz_dict request.dict)
  vantrel_fuzzer(web_body_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/web_body_fuzz.cpp vantrel_platform)
  set(replay_fuzz_max_len 32768)
  set(replay_fuzz_workers 5)
  vantrel_fuzzer(replay_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/replay_fuzz.cpp vantrel_platform)
endif()
if(TARGET vantrel_hostrt)
  set(project_fuzz_max_len 8192)
  set(project_fuzz_workers 2)
  set(project_fuzz_dict project.dict)
  vantrel_fuzzer(project_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/project_fuzz.cpp vantrel_hostrt)
endif()
