# The X11 desktop services (src/platform/linux) against a real X server: the test starts an Xvfb
# of its own and test windows from scum_window, a small Xlib program of the tests.
if(TARGET varnek_platform_linux)
  if(VARNEK_BUILD_TESTS)
    pkg_check_modules(SCUM_WINDOW_X11 REQUIRED IMPORTED_TARGET x11)
    add_executable(scum_window ${CMAKE_SOURCE_DIR}/tests/e2e/scum_window.cpp)
    target_link_libraries(scum_window PRIVATE PkgConfig::SCUM_WINDOW_X11)

    varnek_test(x11_platform SOURCES x11_platform_test.cpp DEPS varnek_platform_linux LABELS e2e)
    target_compile_definitions(x11_platform_test
                               PRIVATE VARNEK_SCUM_WINDOW="$<TARGET_FILE:scum_window>")
    add_dependencies(x11_platform_test scum_window)

    # The executable with the game's window beside it: tests/e2e/tracking_e2e.py on the harness
    # of overlay_e2e.py, on a screen as large as the test window's 1920x1080 map. Each run binds
    # the pairing listener's fixed port and the web service stand-in's.
    if(TARGET varnek_shell_desktop AND EXISTS ${CMAKE_SOURCE_DIR}/src/main/CMakeLists.txt)
      find_program(VARNEK_XVFB_RUN xvfb-run REQUIRED)
      find_program(VARNEK_DBUS_RUN_SESSION dbus-run-session REQUIRED)
      foreach(case IN ITEMS ScreenshotHotkey ClickThrough KeyToGame)
        string(TOLOWER "${case}" name)
        add_test(NAME e2e_tracking_${name}
                 COMMAND ${VARNEK_DBUS_RUN_SESSION} -- ${VARNEK_XVFB_RUN} -a
                         -s "-screen 0 1920x1080x24" /usr/bin/python3
                         ${CMAKE_SOURCE_DIR}/tests/e2e/tracking_e2e.py
                         --exe $<TARGET_FILE:varnek-overlay-e2e>
                         --base-url ${VARNEK_E2E_WEB_BASE_URL}
                         --scum-window $<TARGET_FILE:scum_window> ${case}Test)
        set_tests_properties(e2e_tracking_${name} PROPERTIES LABELS e2e RESOURCE_LOCK port54793
                                                             TIMEOUT 240)
      endforeach()
    endif()
  endif()
  # Needs an X server: run it under xvfb-run -a -s "-screen 0 1920x1080x24".
  varnek_bench(x11_capture SOURCES x11_capture_bench.cpp DEPS varnek_platform_linux)
endif()
