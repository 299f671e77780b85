# Flags shared by every target, and the warning set of the project's own code.

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# The plug-in exports exactly three symbols; everything else stays inside.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(VANTREL_SANITIZE)
  # Applied to everything, GoogleTest included, so that the runtime sees
  # every access (ThreadSanitizer reports false races otherwise).
  add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VANTREL_SANITIZE})
endif()

if(VANTREL_FUZZ)
  # Coverage instrumentation everywhere, so libFuzzer sees into the driver's
  # libraries and not only into the harness.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Byte loops whose branches are only their bounds stay uninstrumented
  # (the list says why); the option is unused where coverage is turned off.
  add_compile_options(-fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage-ignore.txt
                      -Wno-unused-command-line-argument)
endif()

add_library(vantrel_warnings INTERFACE)
target_compile_options(vantrel_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2)
if(VANTREL_WERROR)
  target_compile_options(vantrel_warnings INTERFACE -Werror)
endif()

# The plug-in's own sources (its module libraries, its entry points, compat/)
# are written to C++11, so that a panel maker's SDK of the GCC 4.8 era can
# build them; the tools, tests and benches use C++17. 11 builds them as
# C++11 with -pedantic-errors, which turns every later feature or extension
# into an error.
set(VANTREL_PLUGIN_CXX_STANDARD 17 CACHE STRING "C++ standard of the plug-in's sources: 11, 14 or 17")
set_property(CACHE VANTREL_PLUGIN_CXX_STANDARD PROPERTY STRINGS 11 14 17)
if(NOT VANTREL_PLUGIN_CXX_STANDARD MATCHES "^(11|14|17)$")
  message(FATAL_ERROR "VANTREL_PLUGIN_CXX_STANDARD is '${VANTREL_PLUGIN_CXX_STANDARD}': 11, 14 or 17")
endif()
add_library(vantrel_plugin_flags INTERFACE)
# Sized delete is a CXXABI_1.3.9 entry (GCC 5); the plain one serves as well.
target_compile_options(vantrel_plugin_flags INTERFACE -fno-sized-deallocation)
if(VANTREL_PLUGIN_CXX_STANDARD STREQUAL "11")
  target_compile_options(vantrel_plugin_flags INTERFACE -pedantic-errors)
endif()
function(vantrel_plugin_target name)
  set_target_properties(${name} PROPERTIES CXX_STANDARD ${VANTREL_PLUGIN_CXX_STANDARD})
  target_link_libraries(${name} PRIVATE vantrel_plugin_flags)
endfunction()

# Include paths are from the repository root: "host/...", "driver/...", "hj212/...".
add_library(vantrel_includes INTERFACE)
target_include_directories(vantrel_includes INTERFACE ${PROJECT_SOURCE_DIR})

# Declares a static module library of the driver from the sources of one folder.
# A folder without sources is a configuration error: an empty library would
# link, and hide a module that was moved or never written.
function(vantrel_module name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "vantrel_module(${name}): no .cpp files in ${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC vantrel_includes PRIVATE vantrel_warnings)
  vantrel_plugin_target(${name})
endfunction()
