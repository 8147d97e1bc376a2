# The RCON administration commands, through the headless call path, against the test server.
# The whole headless backend, as in the other modules' tests: the core pulls in objects that
# reach for platform calls wherever they land on the link line.
if(TARGET varnek_rcon AND TARGET varnek_shell_headless)
  varnek_test(rcon_commands SOURCES rcon_commands_test.cpp rcon_server.cpp
              DEPS varnek_app varnek_shell_headless
                   "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>" ZLIB::ZLIB)
endif()
