# Every test needs a label (fast, render, blender or slow): one without would drop out of the fast
# lane unnoticed. Checks the tests of the folder whose processing it ends (cmake_language DEFER).
function(lathe_require_test_labels)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      message(FATAL_ERROR "test ${test} has no label (fast, render, blender or slow): "
                          "set_tests_properties in ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
