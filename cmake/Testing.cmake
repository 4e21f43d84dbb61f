# nestlane_unit_test(NAME SOURCES a.cpp b.cpp LIBRARIES lib1 lib2)
# Builds test_NAME from the sources with GoogleTest and registers each of its cases with CTest.
# Every test gets a private HOME and XDG folders so nothing ever touches a real account.
function(nestlane_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBRARIES} nestlane_warnings GTest::gmock GTest::gtest_main)
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  gtest_discover_tests(test_${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;${ARG_ENVIRONMENT}")
endfunction()
