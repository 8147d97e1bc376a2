# Tests of the dispatcher, the capability check with the built-in configuration and the
# windows; the lookup benchmark.
set(shell_test_deps varnek_app varnek_config varnek_shell_headless
                    "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
varnek_test(dispatcher SOURCES dispatcher_test.cpp core_test_support.cpp DEPS ${shell_test_deps})
varnek_test(capability SOURCES capability_test.cpp DEPS ${shell_test_deps})
varnek_test(windows SOURCES windows_test.cpp core_test_support.cpp DEPS ${shell_test_deps})
varnek_bench(dispatch SOURCES dispatch_bench.cpp DEPS varnek_app varnek_shell_headless
                                                   "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
