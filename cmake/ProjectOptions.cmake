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
endif()

add_library(vantrel_warnings INTERFACE)
target_compile_options(vantrel_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2)
if(VANTREL_WERROR)
  target_compile_options(vantrel_warnings INTERFACE -Werror)
endif()

# Include paths are from the repository root: "host/...", "driver/...", "hj212/...".
add_library(vantrel_includes INTERFACE)
target_include_directories(vantrel_includes INTERFACE ${PROJECT_SOURCE_DIR})

# Declares a static module library of the driver from the sources of one folder.
function(vantrel_module name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    # A module whose sources are not written yet still links.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "// no sources yet\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC vantrel_includes PRIVATE vantrel_warnings)
endfunction()
