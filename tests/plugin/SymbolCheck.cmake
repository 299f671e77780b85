# The plug-in's dynamic symbol table and soname, checked with the target's
# own binutils (CMAKE_NM / CMAKE_READELF follow the toolchain).
add_test(NAME plugin_exports
  COMMAND ${CMAKE_COMMAND}
    -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
    -DLIB=$<TARGET_FILE:vantrel>
    -DSONAME=libvantrel_${VANTREL_TARGET}.so.1
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake)
set_tests_properties(plugin_exports PROPERTIES LABELS plugin_tests)

# The plug-in's imports against the allow-list of what a panel provides, on
# each target as it ships. A sanitizer build is left out: its runtime
# interposes the C library, so the plug-in binds memcpy & co. to it unversioned.
if(NOT VANTREL_SANITIZE)
  add_test(NAME plugin_imports
    COMMAND ${CMAKE_COMMAND}
      -DNM=${CMAKE_NM}
      -DLIB=$<TARGET_FILE:vantrel>
      -DALLOWED=${CMAKE_CURRENT_LIST_DIR}/imports.allowed
      -P ${CMAKE_CURRENT_LIST_DIR}/CheckImports.cmake)
  set_tests_properties(plugin_imports PROPERTIES LABELS plugin_tests)
endif()
