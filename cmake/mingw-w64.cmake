# What the Windows toolchain files share: Debian's mingw-w64 cross-compiler for
# NYVORN_MINGW_TRIPLE, programs run under Wine.
#
# Programs are compiled and linked with the POSIX-threads flavour of the compiler, so that the
# C++ thread library (std::thread, std::mutex) is there for the test programs. The module DLLs
# are linked against the runtime of the flavour built on the system's own threads instead
# (NYVORN_DLL_RUNTIME_DIR, cmake/Nyvorn.cmake): the POSIX-threads library keeps a TLS index and
# memory for good, so a host that unloads a DLL would lose them each time.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${NYVORN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NYVORN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NYVORN_MINGW_TRIPLE}-windres)
foreach(tool AR RANLIB NM OBJDUMP DLLTOOL STRIP)
  string(TOLOWER ${tool} program)
  set(CMAKE_${tool} ${NYVORN_MINGW_TRIPLE}-${program})
endforeach()

execute_process(COMMAND ${NYVORN_MINGW_TRIPLE}-g++-win32 -print-file-name=libstdc++.a
                OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT IS_ABSOLUTE "${runtime}")
  message(FATAL_ERROR "${NYVORN_MINGW_TRIPLE}-g++-win32 is missing (scripts/setup.sh installs it)")
endif()
get_filename_component(NYVORN_DLL_RUNTIME_DIR ${runtime} DIRECTORY)

# The oldest system the DLLs claim to run on (the version fields of their headers); the suite
# holds their imports to what that system has (tests/windows).
set(NYVORN_DLL_SYSTEM_VERSION_FLAGS -Wl,--major-os-version,${NYVORN_WINDOWS_MAJOR},--minor-os-version,${NYVORN_WINDOWS_MINOR}
    -Wl,--major-subsystem-version,${NYVORN_WINDOWS_MAJOR},--minor-subsystem-version,${NYVORN_WINDOWS_MINOR})

set(CMAKE_FIND_ROOT_PATH /usr/${NYVORN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program that CTest starts runs under Wine, in a prefix of its own made once per build
# folder in a temporary folder (scripts/wine-run.sh), 32-bit or 64-bit as the build.
get_filename_component(NYVORN_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NYVORN_WINE_RUN} ${CMAKE_BINARY_DIR} ${NYVORN_WINE_ARCH})
