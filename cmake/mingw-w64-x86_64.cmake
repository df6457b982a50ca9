# 64-bit Windows with Debian's mingw-w64 x86-64 cross-compiler; programs run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(NYVORN_MINGW_TRIPLE x86_64-w64-mingw32)
set(NYVORN_WINE_ARCH win64)
# Windows XP x64 (5.2), the first 64-bit version for this processor.
set(NYVORN_WINDOWS_MAJOR 5)
set(NYVORN_WINDOWS_MINOR 2)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
