# payroll_library(<target> SOURCES ... [DEPS ...])
#   One static library per source folder; the repository root is the include
#   root, so headers are included as "shared/records/codec.h".
function(payroll_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# payroll_tests(<target> SOURCES ... [DEPS ...])
#   One test program per folder, run through CTest. Qt tests run offscreen.
function(payroll_tests target)
  if(NOT PAYROLL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} testsupport GTest::gtest GTest::gtest_main)
  # Tests that keep something for a person to look at put it under the build
  # folder.
  target_compile_definitions(${target} PRIVATE PAYROLL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  )
endfunction()
