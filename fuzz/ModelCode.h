// MODEL_CODE marks a fuzz target's own code (input decoding, repair, models,
// checks of the result): it gets no coverage instrumentation, since its
// branches would only steer the fuzzer away from the code under test, and
// slow every run.
#pragma once

#if defined(__clang__)
#define MODEL_CODE __attribute__((no_sanitize("coverage")))
#else
#define MODEL_CODE
#endif
