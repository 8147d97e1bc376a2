# Tests of the application core: start-up, setup hook, settings commands, profiles, tray,
# hotkeys, the pairing listener and the process layer they stand on.
# The core's modules reach the platform through its interface only, so the headless backend
# must come after all of them on the link line: it is taken whole.
set(core_test_deps varnek_app varnek_shell_headless
                   "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")

# Every start binds the pairing listener's fixed port, so these never run at the same time as
# each other or as the end-to-end tests.
varnek_test(app SOURCES app_test.cpp core_test_support.cpp DEPS ${core_test_deps})
varnek_test(hotkeys SOURCES hotkeys_test.cpp core_test_support.cpp DEPS ${core_test_deps})
varnek_test(loopback SOURCES loopback_test.cpp DEPS ${core_test_deps})
foreach(test IN ITEMS app hotkeys loopback)
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK port54793)
  endif()
endforeach()

# The Linux process layer, with real programs.
if(TARGET varnek_platform_linux)
  varnek_test(platform_launch SOURCES platform_launch_test.cpp DEPS varnek_platform_linux)
endif()
