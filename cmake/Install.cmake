# `cmake --install` puts a portable program folder below the prefix:
#   <prefix>/orvane/   orvane, orvane-batch, lumifix, Data/, help.html, Logo.bmp
# The programs find Setup.ini, Log.dat, the presets and the preview files in
# their own folder, so that folder must be writable by the user who runs them
# (install into a prefix of your own, e.g. ~/.local, or set ORVANE_HOME).
# Desktop entries and icons go to the usual places below <prefix>/share, with
# the entries pointing at the programs in the program folder.

set(ORVANE_INSTALL_DIR "orvane" CACHE STRING "Folder below the install prefix that holds the portable program folder")

set(_orvane_programs)
foreach(_program orvane orvane-batch lumifix)
  if(TARGET ${_program})
    list(APPEND _orvane_programs ${_program})
  endif()
endforeach()
install(TARGETS ${_orvane_programs} RUNTIME DESTINATION ${ORVANE_INSTALL_DIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/Data DESTINATION ${ORVANE_INSTALL_DIR}
  PATTERN ".keep" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/data/help.html ${CMAKE_SOURCE_DIR}/data/Logo.bmp
  DESTINATION ${ORVANE_INSTALL_DIR})

# Icons: the programs' own SVG icons and PNG renderings of them.
set(_orvane_svg_orvane ${CMAKE_SOURCE_DIR}/orvane/ui/pictures/orvane.svg)
set(_orvane_svg_lumifix ${CMAKE_SOURCE_DIR}/lumifix/icons/lumifix.svg)
foreach(_app orvane lumifix)
  if(EXISTS ${_orvane_svg_${_app}})
    install(FILES ${_orvane_svg_${_app}} DESTINATION share/icons/hicolor/scalable/apps RENAME ${_app}.svg)
  endif()
  foreach(_size 48 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${_app}-${_size}.png
      DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME ${_app}.png)
  endforeach()
endforeach()

# Desktop entries: Exec and TryExec get the absolute path of the installed
# program, decided at install time so `cmake --install --prefix` is honoured.
foreach(_app orvane lumifix)
  install(CODE "
    set(_exe \"\${CMAKE_INSTALL_PREFIX}/${ORVANE_INSTALL_DIR}/${_app}\")
    file(READ \"${CMAKE_SOURCE_DIR}/data/desktop/${_app}.desktop\" _entry)
    string(REGEX REPLACE \"\\nExec=${_app}\" \"\\nExec=\\\"\${_exe}\\\"\" _entry \"\${_entry}\")
    string(REGEX REPLACE \"\\nTryExec=${_app}\" \"\\nTryExec=\${_exe}\" _entry \"\${_entry}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/desktop/${_app}.desktop\" \"\${_entry}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
         FILES \"${CMAKE_BINARY_DIR}/desktop/${_app}.desktop\")
  ")
endforeach()
