# 32-bit Windows with Debian's mingw-w64 i686 cross-compiler; programs run under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(NYVORN_MINGW_TRIPLE i686-w64-mingw32)
set(NYVORN_WINE_ARCH win32)
# Windows XP (5.1).
set(NYVORN_WINDOWS_MAJOR 5)
set(NYVORN_WINDOWS_MINOR 1)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
