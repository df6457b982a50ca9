# What `cmake --install` puts into a prefix, by component (the Debian packages follow them,
# cmake/packages.cmake):
#   runtime      the shared libraries
#   development  headers, the libraries' plain names, pkg-config files, the CMake package, the examples
#   tools        nyvorn and its manual page
#   window       Kelvaro
# Installed libraries find libNyPlatform beside them ($ORIGIN) and programs find the libraries from
# the program folder, so the tree works wherever it is unpacked and no build folder stays in an
# installed RUNPATH.

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/nyvorn DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

if(WIN32)
  # The release DLLs (never the suite's, which carry the test seam), their import libraries and the
  # headers: what a Windows host needs.
  set(release_dlls "")
  foreach(module IN LISTS NYVORN_LIBRARIES)
    if(TARGET ${module}_release)
      list(APPEND release_dlls ${module}_release)
    else()
      list(APPEND release_dlls ${module})
    endif()
  endforeach()
  install(TARGETS ${release_dlls} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
                                  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(TARGET Kelvaro)
    # Kelvaro.exe beside the readers it loads by name (Ny132.dll, Ny7r32.dll), as it finds them.
    install(TARGETS Kelvaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
  endif()
  return()
endif()

# Nyvorn::Nyvorn: every library of the kit at once.
set(libraries ny_platform ${NYVORN_LIBRARIES})
add_library(nyvorn_kit INTERFACE)
target_link_libraries(nyvorn_kit INTERFACE ${libraries})
set_target_properties(nyvorn_kit PROPERTIES EXPORT_NAME Nyvorn)
add_library(Nyvorn::Nyvorn ALIAS nyvorn_kit)

set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
# Kelvaro loads the readers by their plain names (frontend/qt_services.cpp), so those names are
# part of what it runs with, not only of what a program is built with.
set(loaded_by_name ${NYVORN_LOADED_BY_NAME})
set(linked ${libraries})
list(REMOVE_ITEM linked ${loaded_by_name})
install(TARGETS ${linked} nyvorn_kit EXPORT NyvornTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
foreach(reader IN LISTS loaded_by_name)
  if(TARGET ${reader})
    install(TARGETS ${reader} EXPORT NyvornTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
  endif()
endforeach()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Nyvorn)
install(EXPORT NyvornTargets NAMESPACE Nyvorn:: DESTINATION ${package_dir} COMPONENT development)
include(CMakePackageConfigHelpers)
configure_package_config_file(${NYVORN_CMAKE_DIR}/NyvornConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/NyvornConfig.cmake INSTALL_DESTINATION ${package_dir})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/NyvornConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NyvornConfig.cmake ${PROJECT_BINARY_DIR}/NyvornConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)

include(${NYVORN_CMAKE_DIR}/pkgconfig.cmake)
ny_install_pkgconfig("${libraries}")

if(TARGET nyvorn)
  set_target_properties(nyvorn PROPERTIES INSTALL_RPATH "$ORIGIN/${NYVORN_BIN_TO_LIB}")
  install(TARGETS nyvorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/cli/nyvorn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()
if(TARGET Kelvaro)
  # Kelvaro links none of the kit's libraries; it finds the readers itself.
  set_target_properties(Kelvaro PROPERTIES INSTALL_RPATH "")
  install(TARGETS Kelvaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT development)

if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
else()
  message(STATUS "No LICENSE file in ${PROJECT_SOURCE_DIR}: the kit installs without its licence")
endif()
