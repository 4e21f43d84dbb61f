# nestlane_test_environment(TARGET NAME [NAME=VALUE...]): gives every test that test discovery
# registers for TARGET a private HOME and XDG folders, so nothing ever touches a real account,
# plus any extra NAME=VALUE entries.
#
# gtest_discover_tests cannot pass a list-valued ENVIRONMENT on (CMake 3.25 splits it into
# separate arguments and only the first one takes effect), so a small script that CTest includes
# after the discovered tests sets the whole environment on each of them.
function(nestlane_test_environment target name)
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  set(environment "HOME=${home}" "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config"
      "XDG_CACHE_HOME=${home}/cache" ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${script}"
    "foreach(discovered IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${discovered}\" PROPERTIES ENVIRONMENT \"${environment}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# nestlane_unit_test(NAME SOURCES a.cpp b.cpp LIBRARIES lib1 lib2 [ENVIRONMENT NAME=VALUE...])
# Builds test_NAME from the sources with GoogleTest and registers each of its cases with CTest.
function(nestlane_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBRARIES} nestlane_warnings GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
  nestlane_test_environment(test_${name} ${name} ${ARG_ENVIRONMENT})
endfunction()
