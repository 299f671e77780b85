# The C++ string ABI. Strings cross the host database interface as
# std::string references, so the plug-in has to use the string layout of the
# runtime that loads it: ON is the layout of GCC 5 and later
# (std::__cxx11::basic_string), OFF the layout of runtimes built with an older
# GCC (-D_GLIBCXX_USE_CXX11_ABI=0). Everything that shares strings with the
# plug-in (stand-ins, test fakes, tools, tests, GoogleTest) is built with the
# same choice, so it applies to the whole tree.
option(VANTREL_CXX11_ABI "Use the C++11 string ABI (OFF: the old one, for runtimes built with GCC before 5)" ON)
if(NOT VANTREL_CXX11_ABI)
  add_compile_definitions(_GLIBCXX_USE_CXX11_ABI=0)
  # Debian's Google Benchmark library is built with the new layout.
  set(VANTREL_BENCH OFF)
endif()
