# Helpers shared by the module folders.

# ny_add_module(<Name> SOURCES <export files...> LIBS <static libs...>)
# Builds the shared library <Name> (lib<Name>.so on Linux, <Name>.dll on Windows) from the
# module's export file(s) and its static libraries. The exported names are exactly those of
# <Name>.def beside the CMakeLists.txt: on Windows the .def file itself (undecorated
# __stdcall names), on Linux a version script generated from it.
function(ny_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def)
  if(NOT EXISTS ${def})
    message(FATAL_ERROR "${name}: ${def} is missing")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  if(WIN32)
    target_sources(${name} PRIVATE ${def})
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)
  else()
    file(STRINGS ${def} lines)
    set(names "")
    set(in_exports FALSE)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "EXPORTS")
        set(in_exports TRUE)
      elseif(in_exports AND NOT line STREQUAL "" AND NOT line MATCHES "^;")
        string(REGEX REPLACE "[ \t@=].*" "" sym "${line}")
        string(APPEND names "    ${sym};\n")
      endif()
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    file(WRITE ${script} "{\n  global:\n${names}  local: *;\n};\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script})
    # Sanitizer runtimes come with the program that loads the module, not with the module.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# ny_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable, registered with CTest test by test. Under the Windows build the
# tests run through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(ny_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ny_test_support GTest::gtest GTest::gtest_main)
  if(WIN32)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "NYVORN_FIXTURES=${NYVORN_FIXTURES}")
endfunction()
