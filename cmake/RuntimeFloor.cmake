# Keeps the plug-in loadable with the C and C++ runtimes of older panel
# firmware: the compiler's headers call a few runtime entries that only
# recent libstdc++ and glibc export; the plug-in carries its own copies of
# those (compat/, kept local by the plug-in's version script).
if(TARGET vantrel)
  file(GLOB vantrel_compat_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/compat/*.cpp)
  target_sources(vantrel PRIVATE ${vantrel_compat_sources})
endif()
