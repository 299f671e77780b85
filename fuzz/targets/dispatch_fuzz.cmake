# Its runs wait for the receive thread to start and stop rather than for the
# CPU: on a full machine a process makes a few hundred runs a second on a
# tenth of a core, so it gets many processes.
set(dispatch_fuzz_workers 12)
vantrel_fuzzer(dispatch_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/dispatch_fuzz.cpp vantrel_device standin_scriptedlink classkit hosttools)
