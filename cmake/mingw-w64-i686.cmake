# 32-bit Windows with Debian's mingw-w64 i686 cross-compiler; programs run under Wine.
#
# The posix flavour of the compiler is used so that the C++ thread library (std::thread,
# std::mutex) is available; its thread runtime is linked statically like the rest of the C++
# runtime, so the DLLs need nothing beyond the system's own libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(NYVORN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${NYVORN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NYVORN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NYVORN_MINGW_TRIPLE}-windres)
foreach(tool AR RANLIB NM OBJDUMP DLLTOOL STRIP)
  string(TOLOWER ${tool} program)
  set(CMAKE_${tool} ${NYVORN_MINGW_TRIPLE}-${program})
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${NYVORN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program that CTest starts runs under Wine, in a prefix of its own made once per build
# folder in a temporary folder (scripts/wine-run.sh).
get_filename_component(NYVORN_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NYVORN_WINE_RUN} ${CMAKE_BINARY_DIR})
