# orvane_module(<target> LINKS <libs...>): a static library of every .cpp in
# the calling folder. Sources are picked up by folder so that adding a file
# needs no change to the build.
function(orvane_module target)
  cmake_parse_arguments(M "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A module without sources yet still gives its dependents their links.
    set(sources ${CMAKE_BINARY_DIR}/empty_module.cpp)
    file(WRITE ${sources} "// placeholder for a module that has no sources yet\nnamespace { [[maybe_unused]] int placeholder; }\n")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ORVANE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${M_LINKS})
endfunction()
