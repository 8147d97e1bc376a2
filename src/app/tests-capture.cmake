# The key-injection and screenshot commands, through the headless call path.
if(TARGET varnek_shell_headless)
  varnek_test(keys SOURCES keys_test.cpp
              DEPS varnek_app varnek_shell_headless varnek_platform_headless)
endif()
