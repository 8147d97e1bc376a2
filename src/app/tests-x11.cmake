# The X11 desktop services (src/platform/linux) against a real X server: the test starts an Xvfb
# of its own and test windows from scum_window, a small Xlib program of the tests.
if(TARGET varnek_platform_linux)
  # Window titles from other programs are made valid UTF-8 with common's utf8_lossy.
  target_link_libraries(varnek_platform_linux PUBLIC varnek_common)
  if(VARNEK_BUILD_TESTS)
    pkg_check_modules(SCUM_WINDOW_X11 REQUIRED IMPORTED_TARGET x11)
    add_executable(scum_window ${CMAKE_SOURCE_DIR}/tests/e2e/scum_window.cpp)
    target_link_libraries(scum_window PRIVATE PkgConfig::SCUM_WINDOW_X11)

    varnek_test(x11_platform SOURCES x11_platform_test.cpp DEPS varnek_platform_linux LABELS e2e)
    target_compile_definitions(x11_platform_test
                               PRIVATE VARNEK_SCUM_WINDOW="$<TARGET_FILE:scum_window>")
    add_dependencies(x11_platform_test scum_window)
  endif()
  # Needs an X server: run it under xvfb-run -a -s "-screen 0 1920x1080x24".
  varnek_bench(x11_capture SOURCES x11_capture_bench.cpp DEPS varnek_platform_linux)
endif()
