# The RCON administration commands, through the headless call path, against the test server.
if(TARGET varnek_rcon AND TARGET varnek_shell_headless)
  varnek_test(rcon_commands SOURCES rcon_commands_test.cpp rcon_server.cpp
              DEPS varnek_app varnek_shell_headless varnek_platform_headless ZLIB::ZLIB)
endif()
