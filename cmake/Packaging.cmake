# Install layout and the per-target package: the plug-in (with its
# development link), the panel checker, and a note on putting it on a panel
# with what the plug-in needs measured from the built file. The runtime
# libraries it links against (libclasskit, libhosttools) belong to the
# panel and are not shipped.

if(TARGET vantrel)
  # The driver's own rule installs the library and its soname file; the
  # unversioned link is added here for projects that name the plug-in so.
  install(TARGETS vantrel LIBRARY DESTINATION lib NAMELINK_ONLY)
endif()
if(VANTREL_INSTALL_NOTE)
  install(FILES ${VANTREL_INSTALL_NOTE} DESTINATION .)
endif()
install(PROGRAMS ${VANTREL_PANEL_CHECK} DESTINATION bin)

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "vantrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HJ 212 station driver plug-in for the TAVO HMI runtime")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME vantrel-${PROJECT_VERSION}-${VANTREL_PACKAGE_VARIANT})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The package holds what the install rules name; the tools and the test
# libraries have none.
set(CPACK_STRIP_FILES ON)
include(CPack)
