# The panel checker (tools/panel-check/vantrel-panel-check) and what the build
# does with it: it measures what the built plug-in needs of a panel and
# writes that into the package's INSTALL.md, and it goes into the package for
# the field engineer. It runs on Debian's python3 with python3-pyelftools.

set(VANTREL_PANEL_CHECK ${PROJECT_SOURCE_DIR}/tools/panel-check/vantrel-panel-check)

# The first interpreter that has pyelftools: the one CMake finds, or Debian's
# own (another python3 may come first on PATH without Debian's modules).
find_package(Python3 COMPONENTS Interpreter QUIET)
set(vantrel_python_candidates ${Python3_EXECUTABLE} /usr/bin/python3)
unset(VANTREL_ELF_PYTHON)
foreach(candidate IN LISTS vantrel_python_candidates)
  if(candidate AND EXISTS ${candidate})
    execute_process(COMMAND ${candidate} -c "import elftools" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(VANTREL_ELF_PYTHON ${candidate})
      break()
    endif()
  endif()
endforeach()
if(NOT VANTREL_ELF_PYTHON)
  message(FATAL_ERROR "python3 with pyelftools is needed to measure the plug-in (scripts/install-deps.sh installs python3-pyelftools)")
endif()

# A package name per build variant: the plug-in's file name is the same for
# every ARMv7 (or ARMv5) build, the package says which panels it is for.
set(VANTREL_PACKAGE_VARIANT ${VANTREL_TARGET})
if(VANTREL_TARGET STREQUAL "armv7" AND VANTREL_ARMV7_FLOAT_ABI STREQUAL "softfp")
  string(APPEND VANTREL_PACKAGE_VARIANT "-softfp")
endif()
if(NOT VANTREL_CXX11_ABI)
  string(APPEND VANTREL_PACKAGE_VARIANT "-oldabi")
endif()

if(TARGET vantrel)
  set(VANTREL_INSTALL_NOTE ${CMAKE_BINARY_DIR}/package/INSTALL.md)
  add_custom_command(OUTPUT ${VANTREL_INSTALL_NOTE}
    COMMAND ${CMAKE_COMMAND}
      -DPYTHON=${VANTREL_ELF_PYTHON} -DCHECKER=${VANTREL_PANEL_CHECK}
      -DPLUGIN=$<TARGET_FILE:vantrel> -DPACKAGE=vantrel-${PROJECT_VERSION}-${VANTREL_PACKAGE_VARIANT}
      -DTEMPLATE=${PROJECT_SOURCE_DIR}/packaging/INSTALL.md.in -DOUTPUT=${VANTREL_INSTALL_NOTE}
      -P ${PROJECT_SOURCE_DIR}/cmake/WriteInstallNote.cmake
    DEPENDS vantrel ${PROJECT_SOURCE_DIR}/packaging/INSTALL.md.in ${VANTREL_PANEL_CHECK}
      ${PROJECT_SOURCE_DIR}/cmake/WriteInstallNote.cmake
    COMMENT "Measuring what the plug-in needs of a panel")
  add_custom_target(vantrel_install_note ALL DEPENDS ${VANTREL_INSTALL_NOTE})
endif()
