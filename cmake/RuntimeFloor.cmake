# Keeps the plug-in loadable with the C and C++ runtimes of older panel
# firmware: the compiler's headers call a few runtime entries that only
# recent libstdc++ exports; the plug-in carries its own copies of those.
if(TARGET vantrel)
  target_sources(vantrel PRIVATE ${PROJECT_SOURCE_DIR}/compat/OlderLibstdcxx.cpp)
endif()
