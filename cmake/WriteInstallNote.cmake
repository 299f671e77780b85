# Writes the package's INSTALL.md: the template with the facts the panel
# checker measures in the built plug-in. Run as:
#   cmake -DPYTHON=... -DCHECKER=... -DPLUGIN=... -DPACKAGE=... -DTEMPLATE=... -DOUTPUT=... -P
foreach(var PYTHON CHECKER PLUGIN PACKAGE TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WriteInstallNote: ${var} not given")
  endif()
endforeach()
execute_process(COMMAND ${PYTHON} ${CHECKER} --describe --markdown ${PLUGIN}
  OUTPUT_VARIABLE facts RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "measuring ${PLUGIN} failed: ${err}")
endif()
get_filename_component(plugin_name ${PLUGIN} NAME)
file(READ ${TEMPLATE} note)
string(REPLACE "@VANTREL_PACKAGE@" "${PACKAGE}" note "${note}")
string(REPLACE "@VANTREL_PLUGIN_FILE@" "${plugin_name}" note "${note}")
string(REPLACE "@VANTREL_MEASURED_NEEDS@" "${facts}" note "${note}")
file(WRITE ${OUTPUT}.tmp "${note}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
