# The warnings of every target of the project: libraries, programs, tests and
# benchmarks link it privately.
add_library(payroll_warnings INTERFACE)
target_compile_options(payroll_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2
)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports std::string copies as overlapping at -O2 (a known false alarm).
  target_compile_options(payroll_warnings INTERFACE -Wno-restrict)
endif()
if(PAYROLL_WERROR)
  target_compile_options(payroll_warnings INTERFACE -Werror)
endif()

# payroll_library(<target> SOURCES ... [PUBLIC <libs>...] [PRIVATE <libs>...])
#   One static library per source folder.  Headers are included by their path
#   from the repository root ("shared/records/codec.h"), but a target sees only
#   the folders of the libraries it links: each library publishes its own
#   folder under <build>/include/<target>/, and a library whose headers a
#   dependent must not reach is linked PRIVATE.  PUBLIC lists the libraries
#   whose headers this library's own headers include.
function(payroll_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE;DEPS" ${ARGN})
  if(ARG_DEPS)
    message(FATAL_ERROR "payroll_library(${target}): DEPS is split into PUBLIC (the libraries "
                        "whose headers this library's headers include) and PRIVATE (the rest)")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${include_root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${include_root})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} payroll_warnings)
endfunction()

# payroll_program(<target> SOURCES ... [DEPS ...])
#   A program of the program folder (or a tool beside them).
function(payroll_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} payroll_warnings)
endfunction()

# payroll_tests(<target> SOURCES ... [DEPS ...])
#   One test program per folder, run through CTest. Qt tests run offscreen.
#   DEPS names every library whose headers the tests include.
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
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} testsupport GTest::gtest GTest::gtest_main
                                          payroll_warnings)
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
