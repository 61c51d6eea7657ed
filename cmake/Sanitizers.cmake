# Sanitizer builds (scripts/build.sh --sanitize, and the fuzz harnesses):
# AddressSanitizer with its leak checker and UndefinedBehaviorSanitizer on
# every target. Every finding ends the program with a non-zero status, so the
# test or the fuzz run that met it fails.
option(ORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ORVANE_SANITIZE OR ORVANE_BUILD_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The run-time options live in the programs themselves, so every way of
# starting one (ctest, the test discovery at build time, a test that starts
# orvane-batch, a fuzz harness, a developer by hand) checks the same way.
# ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS in the environment still win.
function(orvane_add_sanitizer_defaults)
  if(NOT (ORVANE_SANITIZE OR ORVANE_BUILD_FUZZ))
    return()
  endif()
  set(supp_file ${CMAKE_SOURCE_DIR}/cmake/sanitize/lsan-third-party.supp)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${supp_file})
  file(STRINGS ${supp_file} lines)
  set(ORVANE_LSAN_SUPPRESSIONS "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^leak:")
      string(APPEND ORVANE_LSAN_SUPPRESSIONS "${line}\\n")
    endif()
  endforeach()
  set(defaults ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/sanitize/SanitizerDefaults.cpp.in ${defaults} @ONLY)
  add_library(orvane_sanitizer_defaults OBJECT ${defaults})
  set_target_properties(orvane_sanitizer_defaults PROPERTIES AUTOMOC OFF)

  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_link_libraries(${t} PRIVATE orvane_sanitizer_defaults)
      endif()
    endforeach()
  endwhile()
endfunction()
