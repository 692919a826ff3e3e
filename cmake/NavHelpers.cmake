# Shared build helpers: warnings, sanitizers, and one call per library,
# test binary and benchmark.

add_library(nav_warnings INTERFACE)
target_compile_options(nav_warnings INTERFACE
  -Wall -Wextra -Wno-missing-field-initializers)
if(NAV_WERROR)
  target_compile_options(nav_warnings INTERFACE -Werror)
endif()

# nav_sanitize instruments the program's own code and travels to whatever
# links it only as the runtime (nav_sanitize_link). Test code takes
# nav_sanitize_tests: memory errors are caught in it as well (every
# allocation goes through the same runtime), undefined behaviour only in
# the code under test, which roughly halves what the tests cost to compile.
add_library(nav_sanitize INTERFACE)
add_library(nav_sanitize_link INTERFACE)
add_library(nav_sanitize_tests INTERFACE)
target_link_libraries(nav_sanitize INTERFACE nav_sanitize_link)
target_link_libraries(nav_sanitize_tests INTERFACE nav_sanitize_link)
if(NAV_SANITIZE OR NAV_FUZZ)
  target_compile_options(nav_sanitize INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(nav_sanitize_link INTERFACE -fsanitize=address,undefined)
  target_compile_options(nav_sanitize_tests INTERFACE -fsanitize=address -fno-omit-frame-pointer)
  if(NAV_FUZZ)
    # Coverage for libFuzzer in every library; only the fuzz targets link
    # its driver (nav_add_fuzzer).
    target_compile_options(nav_sanitize INTERFACE -fsanitize=fuzzer-no-link)
  endif()
elseif(NAV_TSAN)
  # Every access must be seen: test code is instrumented too.
  target_compile_options(nav_sanitize INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(nav_sanitize_tests INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(nav_sanitize_link INTERFACE -fsanitize=thread)
endif()

# nav_check_layers(<library> <deps...>): a library named in NAV_LAYERS may
# depend only on libraries of lower layers; a library outside the list
# (tools, test support) may depend on anything.
function(nav_check_layers tname)
  list(FIND NAV_LAYERS ${tname} own)
  if(own EQUAL -1)
    return()
  endif()
  foreach(dep ${ARGN})
    if(NOT dep MATCHES "^nav::(.+)$")
      continue()
    endif()
    set(depname ${CMAKE_MATCH_1})
    list(FIND NAV_LAYERS ${depname} theirs)
    if(theirs EQUAL -1 OR NOT theirs LESS own)
      message(FATAL_ERROR "nav_${tname} may not depend on ${dep}: it is not in a lower layer "
                          "(layer order: ${NAV_LAYERS})")
    endif()
  endforeach()
endfunction()

# nav_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Target nav_<name> with alias nav::<name>; public headers in
# <dir>/include, private ones beside the sources in <dir>/src.
function(nav_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  string(REPLACE "/" "_" tname "${name}")
  nav_check_layers(${tname} ${A_DEPS} ${A_PRIVATE_DEPS})
  add_library(nav_${tname} STATIC ${A_SOURCES})
  add_library(nav::${tname} ALIAS nav_${tname})
  target_include_directories(nav_${tname}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_features(nav_${tname} PUBLIC cxx_std_20)
  target_link_libraries(nav_${tname} PUBLIC ${A_DEPS} nav_sanitize_link
                        PRIVATE ${A_PRIVATE_DEPS} nav_warnings nav_sanitize)
endfunction()

# nav_add_executable(<name> SOURCES ... DEPS ...)
function(nav_add_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} nav_warnings nav_sanitize)
endfunction()

# nav_add_test(<name> SOURCES ... DEPS ... [INTERNALS <module> ...]
#              [SERIAL <suite> ...]): one GoogleTest binary, each of its
# suites registered with CTest as one test (cmake/NavTestSuites.cmake).
# INTERNALS links the named libraries (as given to nav_add_library) and lets
# the test include their private headers from <dir>/src; only tests may see
# those. SERIAL suites run with no other test beside them.
function(nav_add_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;INTERNALS;SERIAL" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} nav_test_support
                        GTest::gtest GTest::gtest_main nav_warnings nav_sanitize_tests)
  foreach(module IN LISTS A_INTERNALS)
    string(REPLACE "/" "_" tname "${module}")
    if(NOT TARGET nav_${tname})
      message(FATAL_ERROR "nav_add_test(${name}): INTERNALS ${module} is no library")
    endif()
    get_target_property(dir nav_${tname} SOURCE_DIR)
    target_include_directories(${name} PRIVATE ${dir}/src)
    target_link_libraries(${name} PRIVATE nav_${tname})
  endforeach()
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -D TEST_EXE=$<TARGET_FILE:${name}>
            -D TEST_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D TEST_ENV=NAV_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data
            -D OUT=${suites}
            -P ${PROJECT_SOURCE_DIR}/cmake/NavTestSuites.cmake
    BYPRODUCTS ${suites}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${suites}]==])\n"
    "  include([==[${suites}]==])\n"
    "  foreach(suite ${A_SERIAL})\n"
    "    set_tests_properties(\${suite} PROPERTIES RUN_SERIAL TRUE)\n"
    "  endforeach()\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# nav_add_bench(<name> SOURCES ... DEPS ...): never run by CTest.
function(nav_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark nav_warnings)
endfunction()

# nav_add_fuzzer(<name> SOURCES ... DEPS ...): a libFuzzer target, built by
# the nav_fuzzers target (NAV_FUZZ only), never run by CTest.
function(nav_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} nav_warnings nav_sanitize)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(nav_fuzzers ${name})
endfunction()
