# pkg-config files: one per library (named as the library: `pkg-config --libs NySkew32`) and
# nyvorn.pc for the whole kit. Each finds its prefix from its own folder (${pcfiledir}), so an
# installed tree works wherever it is unpacked, a scratch prefix or `dpkg -x` as much as /usr.

# ny_install_pkgconfig(<library targets>)
function(ny_install_pkgconfig libraries)
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${pc_dir} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(names "")
  foreach(target IN LISTS libraries)
    ny_library_name(name ${target})
    get_target_property(version ${target} VERSION)
    get_target_property(description ${target} NYVORN_DESCRIPTION)
    set(requires "")
    if(NOT target STREQUAL "ny_platform")
      # Each module loads libNyPlatform; only a static link would need it named.
      set(requires "Requires.private: NyPlatform\n")
    endif()
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc CONTENT
"prefix=\${pcfiledir}/${pc_to_prefix}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}

Name: ${name}
Description: ${description}
Version: ${version}
${requires}Cflags: -I\${includedir}
Libs: -L\${libdir} -l${name}
")
    list(APPEND names ${name})
  endforeach()
  list(JOIN names " " requires)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/nyvorn.pc CONTENT
"Name: Nyvorn
Description: Cleaning and marking scanned document pages: every library of the kit
Version: ${PROJECT_VERSION}
Requires: ${requires}
")
  install(DIRECTORY ${PROJECT_BINARY_DIR}/pkgconfig/ DESTINATION ${pc_dir} COMPONENT development)
endfunction()
