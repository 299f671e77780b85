# The plug-in's dynamic symbol table and soname, checked with the target's
# own binutils (CMAKE_NM / CMAKE_READELF follow the toolchain).
add_test(NAME plugin_exports
  COMMAND ${CMAKE_COMMAND}
    -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
    -DLIB=$<TARGET_FILE:vantrel>
    -DSONAME=libvantrel_${VANTREL_TARGET}.so.1
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake)

# The plug-in's imports against the allow-list of what a panel provides.
set(vantrel_allowed_imports ${CMAKE_CURRENT_LIST_DIR}/imports.allowed)
if(VANTREL_SANITIZE)
  list(APPEND vantrel_allowed_imports ${CMAKE_CURRENT_LIST_DIR}/imports-sanitizer.allowed)
endif()
string(REPLACE ";" "\\;" vantrel_allowed_imports_arg "${vantrel_allowed_imports}")
add_test(NAME plugin_imports
  COMMAND ${CMAKE_COMMAND}
    -DNM=${CMAKE_NM}
    -DLIB=$<TARGET_FILE:vantrel>
    "-DALLOWED=${vantrel_allowed_imports_arg}"
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckImports.cmake)
