# The tests' update key pair, made with minisign (no password) the first time a build tree is
# configured and kept in that tree only: no secret key lives in the sources. The end-to-end
# builds trust its public key, and the tests sign their packages with its secret key.
find_program(VARNEK_MINISIGN minisign REQUIRED)
set(VARNEK_TEST_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/test-update-key)
set(VARNEK_TEST_UPDATE_PUBKEY_FILE ${VARNEK_TEST_UPDATE_KEY_DIR}/update-key.pub)
set(VARNEK_TEST_UPDATE_SECKEY_FILE ${VARNEK_TEST_UPDATE_KEY_DIR}/update-key.sec)
if(NOT EXISTS ${VARNEK_TEST_UPDATE_PUBKEY_FILE} OR NOT EXISTS ${VARNEK_TEST_UPDATE_SECKEY_FILE})
  file(MAKE_DIRECTORY ${VARNEK_TEST_UPDATE_KEY_DIR})
  execute_process(COMMAND ${VARNEK_MINISIGN} -G -f -W -p ${VARNEK_TEST_UPDATE_PUBKEY_FILE}
                          -s ${VARNEK_TEST_UPDATE_SECKEY_FILE}
                  RESULT_VARIABLE key_status OUTPUT_QUIET ERROR_VARIABLE key_error)
  if(NOT key_status EQUAL 0)
    message(FATAL_ERROR "minisign could not make the tests' update key: ${key_error}")
  endif()
endif()
