# Tests and benchmark of the settings record, its file and the records inside it. They run on
# the headless data protection, except where the product's own (libsodium, a key file under
# XDG_CONFIG_HOME) is the subject; that one is compiled in directly, so these programs do not
# depend on the rest of the desktop backend.

varnek_test(settings SOURCES settings_test.cpp DEPS varnek_settings varnek_platform_headless)
varnek_test(settings_kill SOURCES settings_kill_test.cpp DEPS varnek_settings varnek_platform_headless)
varnek_test(data_protection SOURCES data_protection_test.cpp ../src/platform/linux/data_protection.cpp
            DEPS varnek_settings varnek_platform_posix PkgConfig::SODIUM)
varnek_bench(settings SOURCES settings_bench.cpp ../src/platform/linux/data_protection.cpp
             DEPS varnek_settings varnek_platform_posix PkgConfig::SODIUM)
# The App-based forms on the headless shell, apart so the tests above do not wait on the shell.
varnek_test(settings_app SOURCES settings_app_test.cpp
            DEPS varnek_settings varnek_shell_headless varnek_platform_headless)
