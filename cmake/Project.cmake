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

# The headers most sources include are precompiled (cmake/pch): a clean
# build spends most of its time reading Qt's and the standard library's
# headers otherwise.  Four precompiled headers serve every target, each made
# once by a target of its own: for the libraries and programs with and
# without Qt, and the same with GoogleTest for the tests.  (The options that
# decide whether a precompiled header fits must be those of its users: Qt
# compiles everything that uses it position-independent.)  -Winvalid-pch,
# an error under PAYROLL_WERROR, says when one does not fit.
option(PAYROLL_PCH "Precompile the common headers" ON)

# Whether the target compiles with Qt's flags: it links Qt, or a library of
# the project that passes Qt on to its users.
function(payroll_uses_qt result)
  get_property(passing GLOBAL PROPERTY PAYROLL_QT_PASSING)
  set(uses OFF)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^Qt6::" OR dep IN_LIST passing)
      set(uses ON)
    endif()
  endforeach()
  set(${result} ${uses} PARENT_SCOPE)
endfunction()

function(payroll_precompile target kind)
  if(NOT PAYROLL_PCH)
    return()
  endif()
  payroll_uses_qt(qt ${ARGN})
  set(owner payroll_pch_${kind})
  if(qt)
    string(APPEND owner _qt)
  endif()
  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/${owner}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "")
    endif()
    add_library(${owner} OBJECT ${source})
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${owner} PRIVATE payroll_warnings)
    if(kind STREQUAL "test")
      target_link_libraries(${owner} PRIVATE GTest::gtest)
    endif()
    if(qt)
      # Qt's widgets only: every definition the header is made with must be
      # made for its users too.
      find_package(Qt6 REQUIRED COMPONENTS Widgets)
      target_link_libraries(${owner} PRIVATE Qt6::Widgets)
    endif()
    target_precompile_headers(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# Unity builds: the sources of a target are compiled a few at a time as one
# file, which halves a clean build.  The sources that cmake/unity_separate.txt
# names are compiled on their own.
option(PAYROLL_UNITY "Compile the sources of each target a few at a time" ON)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_separate.txt PAYROLL_UNITY_SEPARATE REGEX "^[^# ]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unity_separate.txt)
list(TRANSFORM PAYROLL_UNITY_SEPARATE REPLACE " .*" "")
function(payroll_unity target)
  if(NOT PAYROLL_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Merged sources are included files to the compiler, which then takes a
  # test fixture of an unnamed namespace for one a header exposes.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(source IN LISTS ARGN)
    if("${folder}/${source}" IN_LIST PAYROLL_UNITY_SEPARATE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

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
  payroll_uses_qt(passes ${ARG_PUBLIC})
  if(passes)
    set_property(GLOBAL APPEND PROPERTY PAYROLL_QT_PASSING ${target})
  endif()
  payroll_precompile(${target} common ${ARG_PUBLIC} ${ARG_PRIVATE})
  payroll_unity(${target} ${ARG_SOURCES})
endfunction()

# payroll_program(<target> SOURCES ... [DEPS ...])
#   A program of the program folder (or a tool beside them).
function(payroll_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} payroll_warnings)
  payroll_precompile(${target} common ${ARG_DEPS})
  payroll_unity(${target} ${ARG_SOURCES})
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
  # Every test program starts no real outside program
  # (testsupport/program_starts.h): the recorder is installed before the first
  # test.
  set(starts ${PROJECT_SOURCE_DIR}/testsupport/test_program_starts.cpp)
  add_executable(${target} ${ARG_SOURCES} ${starts})
  set_source_files_properties(${starts} PROPERTIES
                              SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} testsupport GTest::gtest GTest::gtest_main
                                          payroll_warnings)
  payroll_precompile(${target} test ${ARG_DEPS})
  payroll_unity(${target} ${ARG_SOURCES})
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
  # One CTest test per test suite, listed from the program when CTest starts
  # (cmake/AddTestSuites.cmake), again whenever the program was rebuilt.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(exe [=[$<TARGET_FILE:${target}>]=])
set(out [=[${suites_file}]=])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"\${out}\" OR \"\${exe}\" IS_NEWER_THAN \"\${out}\")
    execute_process(COMMAND [=[${CMAKE_COMMAND}]=] \"-DEXE=\${exe}\" \"-DOUT=\${out}\" -DTARGET=${target}
      [=[-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}]=] [=[-DENVIRONMENT=${environment}]=]
      -P [=[${PROJECT_SOURCE_DIR}/cmake/AddTestSuites.cmake]=] RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      add_test(${target}_NOT_LISTED [=[${exe}]=] --gtest_list_tests)
    endif()
  endif()
  include(\"\${out}\" OPTIONAL)
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
