# Helpers shared by the module CMakeLists files.
#
#   varnek_module(<name> SOURCES ... [DEPS ...])
#     a static library varnek_<name> whose headers are included as "<module>/<file>.h"
#   varnek_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [ENV ...])
#     a GoogleTest program registered with ctest; sources are relative to tests/
#   varnek_bench(<name> SOURCES ... [DEPS ...])
#     a Google Benchmark program; sources are relative to bench/

function(varnek_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  if(M_SOURCES)
    add_library(varnek_${name} STATIC ${M_SOURCES})
    target_include_directories(varnek_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(varnek_${name} PUBLIC ${M_DEPS})
  else()
    # A module of headers only.
    add_library(varnek_${name} INTERFACE)
    target_include_directories(varnek_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(varnek_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

function(varnek_test name)
  if(NOT VARNEK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/tests/)
  add_executable(${name}_test ${T_SOURCES})
  target_include_directories(${name}_test PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}_test PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_test PRIVATE
    VARNEK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VARNEK_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND ${name}_test)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                                          ENVIRONMENT "${T_ENV}")
endfunction()

function(varnek_bench name)
  if(NOT VARNEK_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM B_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/bench/)
  add_executable(${name}_bench ${B_SOURCES})
  target_include_directories(${name}_bench PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name}_bench PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
