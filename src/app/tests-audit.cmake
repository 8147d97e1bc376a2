# Tests of the installation audit, with the command and the setup hook of the core that start
# it. The headless platform comes last on the link line, taken whole.
varnek_test(install_audit SOURCES install_audit_test.cpp core_test_support.cpp
            DEPS varnek_app varnek_shell_headless
                 "$<LINK_LIBRARY:WHOLE_ARCHIVE,varnek_platform_headless>")
# A start binds the pairing listener's fixed port.
if(TEST install_audit)
  set_tests_properties(install_audit PROPERTIES RESOURCE_LOCK port54793)
endif()
