# The kit's shared libraries: name, folder and kind, in the order they join the build (shared code
# comes before them, so a library may use any folder above it here). The kinds:
#   module   a page module, which reports its version
#   reader   an outside reader, which Kelvaro loads by name and which reports no version
#   service  a library for the modules' hosts (the meanings of the statuses)
# Adding a library is one row here and its folder with a CMakeLists.txt that calls ny_add_module.
# The build adds the folders, and the tool, the fuzz targets, the thread, ABI and install tests and
# the install rules read the lists made from the table:
#   NYVORN_LIBRARIES        every library, in table order
#   NYVORN_LIBRARY_DIRS     their folders
#   NYVORN_MODULES          the page modules and the outside readers
#   NYVORN_VERSIONED        the page modules
#   NYVORN_LOADED_BY_NAME   the outside readers
set(NYVORN_LIBRARY_TABLE
    # name     folder                  kind
    Ny1bmp32   bmp                     module
    NyDspk32   despeckle               module
    NyLine32   line                    module
    NySkew32   skew                    module
    Ny5w32     codeone                 module
    NyStmp32   stamp                   module
    Ny132      outside/image_reader    reader
    Ny7r32     outside/symbol_reader   reader
    NyStatus   status                  service)

set(NYVORN_LIBRARIES "")
set(NYVORN_LIBRARY_DIRS "")
set(NYVORN_MODULES "")
set(NYVORN_VERSIONED "")
set(NYVORN_LOADED_BY_NAME "")
list(LENGTH NYVORN_LIBRARY_TABLE cells)
math(EXPR last "${cells} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET NYVORN_LIBRARY_TABLE ${i} name)
  list(GET NYVORN_LIBRARY_TABLE ${j} folder)
  list(GET NYVORN_LIBRARY_TABLE ${k} kind)
  list(APPEND NYVORN_LIBRARIES ${name})
  list(APPEND NYVORN_LIBRARY_DIRS ${folder})
  if(kind STREQUAL "module")
    list(APPEND NYVORN_MODULES ${name})
    list(APPEND NYVORN_VERSIONED ${name})
  elseif(kind STREQUAL "reader")
    list(APPEND NYVORN_MODULES ${name})
    list(APPEND NYVORN_LOADED_BY_NAME ${name})
  elseif(NOT kind STREQUAL "service")
    message(FATAL_ERROR "cmake/modules.cmake: ${name} is of kind '${kind}', not module, reader or service")
  endif()
endforeach()
