# Helpers shared by the module folders.
set(NYVORN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# ny_add_module(<Name> VERSION <major.minor> DESCRIPTION <text> SOURCES <export files...>
#               LIBS <static libs...>)
# Builds the shared library <Name> (lib<Name>.so on Linux, <Name>.dll on Windows) from the
# module's export file(s) and its static libraries; <Name> must have its row in cmake/modules.cmake. VERSION is the version the module reports
# (its GetVersion word, major * 65536 + minor; tests/abi/versions_test.cpp holds them to it): on
# Linux the file is lib<Name>.so.<major>.<minor> with the SONAME lib<Name>.so.<major>. DESCRIPTION
# is the module's job in a few words, for its pkg-config file. Hosts in this build link
# Nyvorn::<Name>, the name the installed CMake package gives it too. The exported names are exactly those of
# <Name>.def beside the CMakeLists.txt (plain names, one a line under EXPORTS).
# On Linux a version script is generated from it. On Windows the names get the argument-size
# suffix of their __stdcall definitions (cmake/stdcall_def.cmake), the linker exports them
# without it (--kill-at), and the import library is made from the suffixed list, so that hosts
# find the plain names with GetProcAddress and C and C++ callers link against the import library.
# The DLL links the C and C++ runtimes statically and needs only the system's own libraries, and
# carries a version resource with VERSION (cmake/version.rc.in). A build with tests makes two
# DLLs of each module: <Name> in bin/, which the suite runs, with the test seam, and
# <Name>_release in release/ (the same file name), without it: the one cmake --install ships. A
# build without tests makes only the release DLL, as <Name>.
function(ny_add_module name)
  cmake_parse_arguments(ARG "" "VERSION;DESCRIPTION" "SOURCES;LIBS" ${ARGN})
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def)
  if(NOT EXISTS ${def})
    message(FATAL_ERROR "${name}: ${def} is missing")
  endif()
  if(NOT ARG_VERSION MATCHES "^([0-9]+)\\.[0-9]+$" OR NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "${name}: VERSION <major.minor> and DESCRIPTION are required")
  endif()
  if(NOT name IN_LIST NYVORN_LIBRARIES)
    message(FATAL_ERROR "${name}: every library has its row in cmake/modules.cmake")
  endif()
  if(WIN32)
    add_library(${name}_exports OBJECT ${ARG_SOURCES})
    target_link_libraries(${name}_exports PRIVATE ${ARG_LIBS})
    set(stdcall_def ${CMAKE_CURRENT_BINARY_DIR}/${name}.stdcall.def)
    add_custom_command(
      OUTPUT ${stdcall_def}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDEF=${def} -DOUT=${stdcall_def}
              "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${name}_exports>,|>" -P ${NYVORN_CMAKE_DIR}/stdcall_def.cmake
      DEPENDS ${def} $<TARGET_OBJECTS:${name}_exports> ${NYVORN_CMAKE_DIR}/stdcall_def.cmake
      COMMENT "Export list of ${name}.dll" VERBATIM)
    set(NY_RC_NAME ${name})
    string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" NY_RC_MAJOR ${ARG_VERSION})
    string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" NY_RC_MINOR ${ARG_VERSION})
    string(REPLACE "\"" "\"\"" NY_RC_DESCRIPTION "${ARG_DESCRIPTION}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    configure_file(${NYVORN_CMAKE_DIR}/version.rc.in ${rc} @ONLY)
    if(NYVORN_TESTS)
      # The suite's DLL, with the test seam, and beside it in release/ the DLL that hosts get.
      ny_windows_dll(${name} ${name} SEAM)
      ny_windows_dll(${name}_release ${name})
      set_target_properties(${name}_release PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/release
                                                       ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/release/lib)
      ny_library_version(${name}_release ${ARG_VERSION} "${ARG_DESCRIPTION}")
    else()
      ny_windows_dll(${name} ${name})
    endif()
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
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
  ny_library_version(${name} ${ARG_VERSION} "${ARG_DESCRIPTION}")
  add_library(Nyvorn::${name} ALIAS ${name})
endfunction()

# ny_windows_dll(<target> <module> [SEAM]): links <module>.dll from the module's export objects
# and libraries (the variables of ny_add_module), with its version resource. Without SEAM it is a
# release DLL: its testSeam() finds nothing (platform/win32/no_test_seam.cpp). Every DLL links
# the C++ runtime statically, built on the system's own threads (NYVORN_DLL_RUNTIME_DIR, set by
# the toolchain file), with thread-local storage that is given back at unload
# (platform/win32/thread_variables.cpp): the POSIX-threads runtime that the programs use takes
# a TLS index and memory that it never returns, and imports routines newer than the system
# version the DLLs claim.
function(ny_windows_dll target module)
  cmake_parse_arguments(DLL "SEAM" "" "" ${ARGN})
  add_library(${target} SHARED ${stdcall_def} ${rc})
  target_link_libraries(${target} PRIVATE ${module}_exports ${ARG_LIBS})
  if(NOT DLL_SEAM)
    target_link_libraries(${target} PRIVATE ny_no_test_seam)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${module})
  ny_windows_dll_runtime(${target})
  target_link_options(${target} PRIVATE -Wl,--kill-at -Wl,--disable-stdcall-fixup)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --kill-at -d ${stdcall_def} -D $<TARGET_FILE_NAME:${target}>
            -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()

# ny_windows_dll_runtime(<target>): a DLL of the kit's Windows build: no lib prefix, the C and C++
# runtimes linked in statically from NYVORN_DLL_RUNTIME_DIR, thread-local storage given back at
# unload, and the system version the kit claims in its header.
function(ny_windows_dll_runtime target)
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_libraries(${target} PRIVATE ny_dll_runtime)
  target_link_options(${target} PRIVATE -L${NYVORN_DLL_RUNTIME_DIR} -static -static-libgcc -static-libstdc++
                      ${NYVORN_DLL_SYSTEM_VERSION_FLAGS})
endfunction()

# ny_library_version(<target> <major.minor> <description>)
# The version and description of one of the kit's shared libraries, and the public headers as its
# include folder (in the build tree and, once installed, in the installed tree).
function(ny_library_version target version description)
  string(REGEX MATCH "^[0-9]+" major ${version})
  set_target_properties(${target} PROPERTIES VERSION ${version} SOVERSION ${major}
                                             NYVORN_DESCRIPTION "${description}")
  target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                 $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()

# ny_library_name(<variable> <target>): the name of one of the kit's libraries, as in lib<name>.so
# and <name>.pc (the target's OUTPUT_NAME where it has one: ny_platform is NyPlatform).
function(ny_library_name variable target)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(${variable} ${name} PARENT_SCOPE)
endfunction()

# ny_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable, registered with CTest test by test. Under the Windows build the
# tests run through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(ny_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ny_test_support GTest::gtest GTest::gtest_main)
  if(WIN32)
    # ny_test_platform: the platform's test interface, and the seam the suite's module DLLs find.
    target_link_libraries(${name} PRIVATE ny_test_platform)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "NYVORN_FIXTURES=${NYVORN_FIXTURES}")
endfunction()
