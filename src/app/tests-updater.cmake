# The self-update facility, against real minisign signatures, a local HTTPS server with a test CA
# and real hand-over processes, so it takes the Linux process layer.
if(TARGET varnek_updater AND TARGET varnek_platform_linux)
  varnek_test(updater SOURCES updater_test.cpp DEPS varnek_updater varnek_platform_linux)
endif()
