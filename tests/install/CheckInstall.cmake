# Installs the build into a fresh prefix and checks that the result is a
# working portable program folder: the programs, their data, desktop entries
# pointing at them, and orvane-batch reading a picture from its own Data folder.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}): ${err}")
endif()

set(folder "${PREFIX}/orvane")
foreach(f orvane orvane-batch lumifix help.html Logo.bmp Data/dontcopy.png Data/source.bmp Data/destination.bmp
          ../share/applications/orvane.desktop ../share/applications/lumifix.desktop
          ../share/icons/hicolor/256x256/apps/orvane.png ../share/icons/hicolor/scalable/apps/lumifix.svg)
  if(NOT EXISTS "${folder}/${f}")
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()

file(READ "${PREFIX}/share/applications/orvane.desktop" entry)
if(NOT entry MATCHES "\nExec=\"${folder}/orvane\"")
  message(FATAL_ERROR "the desktop entry does not start the installed program:\n${entry}")
endif()

# The installed program runs from its folder (nothing of the build tree needed).
set(ENV{ORVANE_HOME} "${PREFIX}/home")
execute_process(COMMAND "${folder}/orvane-batch" --info "${folder}/Data/dontcopy.png"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "dontcopy.png\t[^\t]*PNG[^\t]*\t[0-9]+ x [0-9]+\t")
  message(FATAL_ERROR "installed orvane-batch --info failed (${rc}): ${out} ${err}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
