# Our code is compiled with the full warning set; with QUEN_WERROR (CI and scripts/test) the warnings
# are errors. Users' builds leave it off so that a newer compiler's new warning cannot break them.
# Third-party headers come in as SYSTEM and never warn.
function(quen_warnings target)
  set(flags -Wall -Wextra)
  if(QUEN_WERROR)
    list(APPEND flags -Werror)
  endif()
  target_compile_options(${target} PRIVATE ${flags} -Wno-missing-field-initializers)
  if(QUEN_SANITIZE)
    # The sanitizers' instrumentation makes GCC's flow analysis report uninitialised reads that
    # cannot happen (variant members); the sanitizers themselves check the real thing.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# quen_add_library(NAME <target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose public headers live in <folder>/include.
function(quen_add_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  quen_warnings(${ARG_NAME})
endfunction()

# quen_add_gtest(NAME <binary> SOURCES ... LIBS ... [LABELS unit|interop|e2e] [TIMEOUT s])
# One GoogleTest binary; each test case becomes its own CTest test so `ctest -j` spreads them.
function(quen_add_gtest)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(${ARG_NAME} PRIVATE
    QUEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUEN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  quen_warnings(${ARG_NAME})
  # Unit and interop binaries (with whatever they run) are all the sanitizer run needs, so it
  # builds this target instead of the whole tree.
  if(ARG_LABELS MATCHES "unit|interop")
    if(NOT TARGET quen_unit_interop_tests)
      add_custom_target(quen_unit_interop_tests)
    endif()
    add_dependencies(quen_unit_interop_tests ${ARG_NAME})
  endif()
  # Parameterised cases are named by their parameter's name; the printed value (often a raw byte
  # dump of a struct) would only make test names long and different from run to run.
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
