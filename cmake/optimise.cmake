# Link-time optimisation lets the number formatting inline into the writers: 16% less time on
# large POV-Ray scenes (bench/README.md). Only the shipped programs get it. Each links copies of
# its static libraries compiled for it, so that the tests and benchmarks link the plain libraries
# and build without the optimiser's long links.
include(CheckIPOSupported)

# LIBRARY's copy compiled for link-time optimisation, LIBRARY_lto, linking the copies of the
# static libraries LIBRARY links.
function(lathe_optimised_copy library)
  if(TARGET ${library}_lto)
    return()
  endif()
  get_target_property(folder ${library} SOURCE_DIR)
  get_target_property(sources ${library} SOURCES)
  list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/$]")
  add_library(${library}_lto STATIC EXCLUDE_FROM_ALL ${sources})
  # The plain library is built only where a test or benchmark links it.
  set_property(TARGET ${library} PROPERTY EXCLUDE_FROM_ALL ON)
  set_property(TARGET ${library}_lto PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   COMPILE_OPTIONS COMPILE_FEATURES)
    get_target_property(value ${library} ${property})
    if(value)
      set_property(TARGET ${library}_lto PROPERTY ${property} ${value})
    endif()
  endforeach()
  lathe_optimised_libraries(${library} copies)
  target_link_libraries(${library}_lto PUBLIC ${copies})
endfunction()

# The libraries TARGET links, each static one replaced by its optimised copy.
function(lathe_optimised_libraries target result)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  set(copies)
  foreach(library IN LISTS libraries)
    set(type "")
    if(TARGET ${library})
      get_target_property(type ${library} TYPE)
    endif()
    if(type STREQUAL STATIC_LIBRARY)
      lathe_optimised_copy(${library})
      list(APPEND copies ${library}_lto)
    elseif(library)
      list(APPEND copies ${library})
    endif()
  endforeach()
  set(${result} ${copies} PARENT_SCOPE)
endfunction()

# Builds each PROGRAM with link-time optimisation, against the copies of its libraries, where the
# build is a Release one, LATHE_LTO is on and the compiler supports it.
function(lathe_optimise_programs)
  if(NOT LATHE_LTO OR NOT CMAKE_BUILD_TYPE STREQUAL Release)
    return()
  endif()
  check_ipo_supported(RESULT supported LANGUAGES CXX)
  if(NOT supported)
    return()
  endif()
  foreach(program IN LISTS ARGN)
    lathe_optimised_libraries(${program} copies)
    set_property(TARGET ${program} PROPERTY LINK_LIBRARIES ${copies})
    set_property(TARGET ${program} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  endforeach()
endfunction()
