# Tests of the game-log validation command.
varnek_test(log_validation SOURCES log_validation_test.cpp
            DEPS varnek_app varnek_shell_headless
                 "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
