include(GoogleTest)

# Test programs, their discovery and the scripts that start programs under
# Wine go through scripts/wine-run.sh, which is wine64 but starts a program
# again when Wine failed to bring its process up (see there).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)

# velmora_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...])
# A GoogleTest program run under Wine; every test case becomes a ctest test.
# Discovery runs when ctest runs, inside the Wine session, not at build time.
function(velmora_add_gtest name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${arg_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # An empty value would drop out of the list and shift every pair after it.
  set(properties TIMEOUT 120 ${arg_PROPERTIES})
  if(arg_LABELS)
    list(JOIN arg_LABELS "\\;" labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${VELMORA_BUNDLE_DIR}
    PROPERTIES ${properties})
endfunction()
