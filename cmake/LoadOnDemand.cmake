# orvane_load_on_demand(<target> <prefix> <name> <definition>)
#
# A codec library that costs much to load is not linked: the code opens it
# the first time it needs it (imaging/codecs/SharedLibrary.h). <target> gets
# the headers of the library pkg-config found under <prefix> (its include
# folders and other compile flags) and, as the string <definition>, the file
# name the system's loader knows the library by: the SONAME written in the
# library file lib<name> that pkg-config would link, so it always names the
# version the headers belong to. The name is also left in the cache variable
# <definition>, for tests that need to know it.
function(orvane_load_on_demand target prefix name definition)
  target_include_directories(${target} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})

  set(library "")
  foreach(candidate IN LISTS ${prefix}_LINK_LIBRARIES)
    get_filename_component(file ${candidate} NAME)
    if(file MATCHES "^lib${name}\\.")
      set(library ${candidate})
      break()
    endif()
  endforeach()
  if(NOT library)
    message(FATAL_ERROR "pkg-config names no library lib${name} under ${prefix}: ${${prefix}_LINK_LIBRARIES}")
  endif()

  set(objdump ${CMAKE_OBJDUMP})
  if(NOT objdump)
    find_program(ORVANE_OBJDUMP NAMES objdump llvm-objdump REQUIRED)
    set(objdump ${ORVANE_OBJDUMP})
  endif()
  execute_process(COMMAND ${objdump} -p ${library}
    OUTPUT_VARIABLE headers ERROR_VARIABLE why RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT headers MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
    message(FATAL_ERROR "cannot read the SONAME of ${library}: ${why}")
  endif()
  set(soname ${CMAKE_MATCH_1})
  message(STATUS "${name} is loaded on first use as ${soname}")
  target_compile_definitions(${target} PRIVATE ${definition}="${soname}")
  set(${definition} ${soname} CACHE INTERNAL "the file name ${name} is loaded by")
endfunction()
