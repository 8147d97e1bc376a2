# The key-injection and screenshot commands, through the headless call path. The modules reach
# the platform through its interface only, so the headless backend is taken whole, after them.
if(TARGET varnek_shell_headless)
  set(capture_command_test_deps varnek_app varnek_shell_headless
                                "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
  varnek_test(keys SOURCES keys_test.cpp DEPS ${capture_command_test_deps})
  varnek_test(screenshot_command SOURCES screenshot_command_test.cpp
              DEPS ${capture_command_test_deps})
endif()
