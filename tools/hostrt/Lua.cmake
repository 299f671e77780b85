# Lua 5.4 for the host's station scripts: Debian's liblua5.4-dev, in its
# C++ build (a script error unwinds the host's frames like an exception
# instead of jumping over their destructors), linked statically so that the
# ARM builds need no Lua library under the emulator. The ARM copies are
# Debian's armel/armhf packages, unpacked into .deps/ by install-deps.sh.
if(VANTREL_TARGET STREQUAL "armv5")
  set(vantrel_lua_root ${PROJECT_SOURCE_DIR}/.deps/lua-armv5/usr)
  set(vantrel_lua_triplet arm-linux-gnueabi)
elseif(VANTREL_TARGET STREQUAL "armv7")
  set(vantrel_lua_root ${PROJECT_SOURCE_DIR}/.deps/lua-armv7/usr)
  set(vantrel_lua_triplet arm-linux-gnueabihf)
else()
  set(vantrel_lua_root /usr)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE vantrel_lua_triplet
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS ${vantrel_lua_root}/lib/${vantrel_lua_triplet}/liblua5.4-c++.a)
    set(vantrel_lua_triplet x86_64-linux-gnu)
  endif()
endif()
set(vantrel_lua_library ${vantrel_lua_root}/lib/${vantrel_lua_triplet}/liblua5.4-c++.a)
if(NOT EXISTS ${vantrel_lua_library} OR NOT EXISTS ${vantrel_lua_root}/include/lua5.4/lua.hpp)
  message(FATAL_ERROR "Lua 5.4 for ${VANTREL_TARGET} not found at ${vantrel_lua_root} "
                      "(scripts/install-deps.sh installs it)")
endif()
add_library(vantrel_lua INTERFACE)
target_include_directories(vantrel_lua SYSTEM INTERFACE
  ${vantrel_lua_root}/include/lua5.4 ${vantrel_lua_root}/include/${vantrel_lua_triplet})
target_link_libraries(vantrel_lua INTERFACE ${vantrel_lua_library} m ${CMAKE_DL_LIBS})
