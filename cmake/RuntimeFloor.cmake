# Keeps the plug-in loadable with the C and C++ runtimes of older panel
# firmware: the compiler's headers call a few runtime entries that only
# recent libstdc++ and glibc export; the plug-in carries its own copies of
# those (compat/, kept local by the plug-in's version script).
if(TARGET vantrel)
  file(GLOB vantrel_compat_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/compat/*.cpp)
  target_sources(vantrel PRIVATE ${vantrel_compat_sources})
  vantrel_plugin_target(vantrel)
  # Before glibc 2.34 the thread calls are in libpthread, not in libc: a
  # panel's runtime may not load it, so the plug-in names it itself (a stub
  # on newer glibc).
  if(CMAKE_CROSSCOMPILING)
    target_link_libraries(vantrel PRIVATE -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -Wl,--pop-state)
  endif()
endif()
