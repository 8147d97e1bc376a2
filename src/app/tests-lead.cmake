# The game-log file picker.
varnek_test(log_file_picker SOURCES log_file_picker_test.cpp
            DEPS varnek_app varnek_shell_headless
                 "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
