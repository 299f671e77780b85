# The plug-in's dynamic symbol table and soname, checked with the target's
# own binutils (CMAKE_NM / CMAKE_READELF follow the toolchain).
add_test(NAME plugin_exports
  COMMAND ${CMAKE_COMMAND}
    -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
    -DLIB=$<TARGET_FILE:vantrel>
    -DSONAME=libvantrel_${VANTREL_TARGET}.so.1
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake)
set_tests_properties(plugin_exports PROPERTIES LABELS plugin_tests)
