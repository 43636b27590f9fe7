# Registers a suite of GoogleTest cases with CTest. Natively each case is a
# test of its own. Cross-built for Windows the suite runs whole under the
# emulator (Wine), since each start of it costs a second.
function(flash_test_suite target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS windows ENVIRONMENT "WINEDEBUG=-all")
  else()
    gtest_discover_tests(${target})
  endif()
endfunction()
