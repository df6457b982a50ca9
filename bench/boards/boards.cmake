# The board set (bench/boards/): board pictures with Code One symbols of the kit's writer and of
# Debian's zint (when it is installed), and their scoring. Included by bench/ and by the reader's
# tests, which run a small set against committed bounds; defined once, whoever comes first.
include_guard(GLOBAL)
add_library(ny_board_set STATIC ${CMAKE_CURRENT_LIST_DIR}/board_set.cpp)
target_include_directories(ny_board_set PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(ny_board_set PUBLIC Ny7r32 Ny5w32)
find_program(NY_ZINT_PROGRAM zint)
if(NY_ZINT_PROGRAM)
  target_compile_definitions(ny_board_set PRIVATE NY_ZINT="${NY_ZINT_PROGRAM}")
endif()
