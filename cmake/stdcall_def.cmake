# Writes the module definition file that the Windows link uses: the names of <Name>.def with the
# argument-size suffix of their __stdcall definitions (Name@8; 64-bit names have none). The linker strips the suffix from
# the exported names (--kill-at), so a host finds every export under its plain name, and the
# import library made from this file resolves the decorated references that C and C++ callers
# of a __stdcall function emit. A name of the .def that the export files do not define as
# __stdcall stops the build.
#
# cmake -DNM=<nm> -DDEF=<Name.def> -DOUT=<file> -DOBJECTS=<object|object...> -P stdcall_def.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} -g --defined-only ${objects} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${objects}")
endif()
file(STRINGS ${DEF} lines)
set(out "")
set(in_exports FALSE)
set(missing "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^;")
    continue()
  elseif(line STREQUAL "EXPORTS")
    set(in_exports TRUE)
    string(APPEND out "EXPORTS\n")
  elseif(NOT in_exports)
    string(APPEND out "${line}\n")
  else()
    string(REGEX REPLACE "[ \t@=].*" "" name "${line}")
    if(symbols MATCHES " T _${name}(@[0-9]+)\n")
      string(APPEND out "    ${name}${CMAKE_MATCH_1}\n")
    elseif(symbols MATCHES " T ${name}\n")
      # 64-bit Windows has one calling convention and no decoration: the name as it is.
      string(APPEND out "    ${name}\n")
    else()
      list(APPEND missing ${name})
    endif()
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${DEF}: no __stdcall definition of ${missing} in the export files")
endif()
file(WRITE ${OUT}.tmp "${out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
