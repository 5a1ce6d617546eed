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

# With QUEN_UNITY the sources of one target are compiled a few at a time as one translation unit,
# so the heavy headers (the standard library, fmt, JSON, GoogleTest) are parsed once per batch
# instead of once per file. Names in anonymous namespaces must then be distinct within a target.
function(quen_unity target)
  if(QUEN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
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
  quen_unity(${ARG_NAME})
endfunction()

# The layer a folder belongs to: libs, runtime and tools are one layer each; every app and every
# folder under tests/ is its own (agent, word-processor, e2e, interop, ...).
function(quen_layer_of_folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${rel}")
  list(LENGTH parts depth)
  list(GET parts 0 layer)
  if(depth GREATER 1 AND layer MATCHES "^(apps|tests)$")
    list(GET parts 1 layer)
  endif()
  string(MAKE_C_IDENTIFIER "${layer}" layer)
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# Runs at the end of the top-level CMakeLists.txt, once every folder has added its tests to the
# layer's binary, so the binary's timeout is the largest any of them asked for.
function(quen_discover_layer_tests binary)
  get_property(labels GLOBAL PROPERTY QUEN_TESTS_${binary}_LABELS)
  get_property(timeout GLOBAL PROPERTY QUEN_TESTS_${binary}_TIMEOUT)
  # Parameterised cases are named by their parameter's name; the printed value (often a raw byte
  # dump of a struct) would only make test names long and different from run to run.
  gtest_discover_tests(${binary}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

# quen_add_gtest(NAME <name> SOURCES ... LIBS ... [LABELS unit|interop|e2e] [TIMEOUT s] [NO_UNITY])
# GoogleTest cases. <name> is an object library holding the compiled test sources (callers may add
# definitions, include folders and dependencies to it as to any target); the objects are linked
# into one binary per layer and label, quen_<layer>_tests or quen_<layer>_<label>_tests, so a build
# links a handful of test programs instead of one per folder. Each test case still becomes its own
# CTest test (run in its own process), so `ctest -j` spreads them and lists them one by one.
# NO_UNITY keeps each source its own translation unit (sources that share helper names).
function(quen_add_gtest)
  cmake_parse_arguments(ARG "NO_UNITY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_library(${ARG_NAME} OBJECT ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(${ARG_NAME} PRIVATE
    QUEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUEN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  quen_warnings(${ARG_NAME})
  if(NOT ARG_NO_UNITY)
    quen_unity(${ARG_NAME})
  endif()

  quen_layer_of_folder(layer)
  string(MAKE_C_IDENTIFIER "${ARG_LABELS}" label)
  string(REGEX REPLACE "^${layer}_?" "" label "${label}")
  if(label STREQUAL "")
    set(binary quen_${layer}_tests)
  else()
    set(binary quen_${layer}_${label}_tests)
  endif()
  if(NOT TARGET ${binary})
    add_executable(${binary})
    target_link_libraries(${binary} PRIVATE GTest::gtest_main)
    set_target_properties(${binary} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
    set_property(GLOBAL PROPERTY QUEN_TESTS_${binary}_LABELS "${ARG_LABELS}")
    set_property(GLOBAL PROPERTY QUEN_TESTS_${binary}_TIMEOUT ${ARG_TIMEOUT})
    # A deferred call's arguments are expanded when it runs, so the name is written in now.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL quen_discover_layer_tests ${binary})")
    # Unit and interop binaries (with whatever they run) are all the sanitizer run needs, so it
    # builds this target instead of the whole tree.
    if(ARG_LABELS MATCHES "unit|interop")
      if(NOT TARGET quen_unit_interop_tests)
        add_custom_target(quen_unit_interop_tests)
      endif()
      add_dependencies(quen_unit_interop_tests ${binary})
    endif()
  endif()
  get_property(timeout GLOBAL PROPERTY QUEN_TESTS_${binary}_TIMEOUT)
  if(ARG_TIMEOUT GREATER timeout)
    set_property(GLOBAL PROPERTY QUEN_TESTS_${binary}_TIMEOUT ${ARG_TIMEOUT})
  endif()
  target_link_libraries(${binary} PRIVATE ${ARG_NAME})
endfunction()
