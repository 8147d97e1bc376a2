# The file picker and the update commands, through the dispatcher on the headless shell.
set(lead_test_deps varnek_app varnek_shell_headless
                   "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
varnek_test(log_file_picker SOURCES log_file_picker_test.cpp DEPS ${lead_test_deps})
varnek_test(update_commands SOURCES update_commands_test.cpp DEPS ${lead_test_deps})
