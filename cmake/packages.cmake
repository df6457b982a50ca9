# Debian packages of the kit, one per install component (cmake/install.cmake):
#   libnyvorn      runtime libraries
#   libnyvorn-dev  headers, plain library names, pkg-config files, CMake package, examples
#   nyvorn         the command-line tool and its manual page
#   kelvaro        the board-reading window (only when Qt 6 was found), apart from the tool so
#                  that a server cleaning pages needs no window toolkit
#   python3-nyvorn the Python package (only when it was built)
# `cpack --config build/linux/CPackConfig.cmake` writes them. Depends come from dpkg-shlibdeps
# (the system libraries each file loads) and from the components (= this version of libnyvorn).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nyvorn)
set(CPACK_PACKAGE_VENDOR Nyvorn)
set(CPACK_PACKAGE_CONTACT "Nyvorn developers" CACHE STRING "Maintainer of the Debian packages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
if(TARGET Kelvaro)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
if(TARGET nyvorn_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kit's own libraries, which the programs load, are found in the build tree; what the programs
# need of them is said by the component dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libnyvorn)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The stamp module's default face "Arial" resolves to Liberation Sans.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS fonts-liberation2)
# The first line is the summary, the rest the long description.
string(JOIN "\n" CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Nyvorn image modules: ruled lines, skew, specks, Code One symbols, BMP files, stamps"
  "The shared libraries of the kit, with a plain C interface, and the outside readers of"
  "pictures and Code One symbols.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libnyvorn-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
string(JOIN "\n" CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Nyvorn image modules: development files"
  "C headers, pkg-config files, the CMake package (find_package(Nyvorn)) and example programs.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME nyvorn)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
string(JOIN "\n" CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Clean and mark scanned document pages from the command line"
  "nyvorn removes specks, skew and ruled lines from BMP, TIFF and PNG pages, one page or a"
  "whole batch, and writes Code One symbols and counters into them.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kelvaro)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION graphics)
# Qt loads its platform plugins at run time, so dpkg-shlibdeps cannot see that the window needs them.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_COMPONENT_WINDOW_DEPENDS runtime)
string(JOIN "\n" CPACK_COMPONENT_WINDOW_DESCRIPTION
  "Board-reading window of the Nyvorn kit"
  "Kelvaro loads a board picture, turns it black and white and reads its Code One symbols.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-nyvorn)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The package imports numpy; PIL only for the conversions to and from PIL images, Dask only for
# nyvorn.cluster.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pil, python3-distributed")
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
string(JOIN "\n" CPACK_COMPONENT_PYTHON_DESCRIPTION
  "Nyvorn image modules for Python, with numpy arrays in and out"
  "The package nyvorn: pages read and written as numpy arrays, and every module of the kit as a"
  "function, with nyvorn clean's stages and defaults.")

include(CPack)
