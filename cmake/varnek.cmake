# Helpers shared by the module CMakeLists files.
#
#   varnek_module(<name> SOURCES ... [DEPS ...])
#     a static library varnek_<name> whose headers are included as "<module>/<file>.h"
#   varnek_test(<name> SOURCES ... [DEPS ...] [PLATFORM <backend>] [LABELS ...] [ENV ...]
#               [PRIVATE_NETWORK])
#     a GoogleTest program registered with ctest; sources are relative to tests/; with
#     PRIVATE_NETWORK it runs in a network namespace of its own where one can be had
#   varnek_bench(<name> SOURCES ... [DEPS ...] [PLATFORM <backend>])
#     a Google Benchmark program; sources are relative to bench/
#   A test or benchmark runs on the platform backend that PLATFORM names (varnek_platform_backend).
#   varnek_platform_backend(<executable> [<backend>])
#     the library that implements the platform interface for the executable, the headless one
#     unless told: the interface links it (src/platform/CMakeLists.txt), so that it comes after
#     every library that calls it
#   varnek_version_note(<executable> <major.minor.patch[.build]>)
#     gives the executable its version as the ELF note ".note.varnek.version" that the
#     installation audit reads
#   varnek_pixel_loops(<source> ...)
#     sources whose loops run over every pixel of a frame (see common/pixel_loops.h): built at
#     -O3 so that those loops vectorise, the benchmarks' read floors with the same options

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
  cmake_parse_arguments(T "PRIVATE_NETWORK" "TIMEOUT;PLATFORM" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/tests/)
  add_executable(${name}_test ${T_SOURCES})
  varnek_platform_backend(${name}_test "${T_PLATFORM}")
  target_include_directories(${name}_test PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}_test PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_test PRIVATE
    VARNEK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VARNEK_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    VARNEK_PROJECT_VERSION="${PROJECT_VERSION}")
  if(T_PRIVATE_NETWORK)
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/private_network.sh
                                  $<TARGET_FILE:${name}_test>)
  else()
    add_test(NAME ${name} COMMAND ${name}_test)
  endif()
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
  cmake_parse_arguments(B "" "PLATFORM" "SOURCES;DEPS" ${ARGN})
  list(TRANSFORM B_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/bench/)
  add_executable(${name}_bench ${B_SOURCES})
  varnek_platform_backend(${name}_bench "${B_PLATFORM}")
  target_include_directories(${name}_bench PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name}_bench PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

function(varnek_platform_backend executable)
  set(backend varnek_platform_headless)
  if(ARGC GREATER 1 AND ARGV1)
    set(backend ${ARGV1})
  endif()
  set_target_properties(${executable} PROPERTIES VARNEK_PLATFORM_BACKEND ${backend})
endfunction()

function(varnek_version_note target version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\.([0-9]+))?$")
    message(FATAL_ERROR "${target}: ${version} is not major.minor.patch[.build]")
  endif()
  set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5})
  foreach(part IN LISTS parts)
    if(part GREATER 65535)
      message(FATAL_ERROR "${target}: each part of ${version} must fit in 16 bits")
    endif()
  endforeach()
  if(NOT CMAKE_MATCH_5)
    set(CMAKE_MATCH_5 0)
  endif()
  math(EXPR NOTE_VERSION_MS "(${CMAKE_MATCH_1} << 16) | ${CMAKE_MATCH_2}")
  math(EXPR NOTE_VERSION_LS "(${CMAKE_MATCH_3} << 16) | ${CMAKE_MATCH_5}")
  set(NOTE_TARGET ${target})
  set(NOTE_VERSION ${version})
  set(note ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_note.cpp.in ${note} @ONLY)
  target_sources(${target} PRIVATE ${note})
endfunction()

function(varnek_pixel_loops)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-O3")
endfunction()
