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
  if(PAYROLL_TEST_TARGETS AND NOT target IN_LIST PAYROLL_TEST_TARGETS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} testsupport GTest::gtest GTest::gtest_main)
  # Tests that keep something for a person to look at put it under the build
  # folder.
  target_compile_definitions(${target} PRIVATE PAYROLL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  # Qt tests run offscreen.  Sanitized builds check for leaks, passing over
  # the known leaks of libraries outside the project (testsupport/lsan.supp),
  # and the ThreadSanitizer build stops at the first report
  # (testsupport/tsan.supp).
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(PAYROLL_SANITIZE)
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testsupport/lsan.supp")
  endif()
  if(PAYROLL_SANITIZE_THREAD)
    list(APPEND environment
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/testsupport/tsan.supp")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${target}_TESTS
  )
  # The discovered tests get their environment from a file CTest reads after
  # the discovery (the discovery's own PROPERTIES cannot carry a list).
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${environment_file}
    "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()
