include(GoogleTest)

# velmora_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...])
# A GoogleTest program run under Wine; every test case becomes a ctest test.
# Discovery runs when ctest runs, inside the Wine session, not at build time.
function(velmora_add_gtest name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${arg_LIBS})
  # Console subsystem: the tests print to the terminal that runs them.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${VELMORA_BUNDLE_DIR}
    PROPERTIES LABELS "${arg_LABELS}" TIMEOUT 120 ${arg_PROPERTIES})
endfunction()
