# The configure-time check of the update key (cmake/minisign_public_key.cmake) beside minisign
# itself: the key files that minisign verifies the fixture's signature with are accepted, and the
# files that are no key are refused by both.
#   cmake -DMINISIGN=<minisign> -DFIXTURES=<tests/fixtures/update/keys> -DWORK=<folder>
#         -P update_key_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/minisign_public_key.cmake)

# The fixture key's id is 0056F7917FE7B30A, which minisign's comment shows as 56F7917FE7B30A.
set(key_file ${FIXTURES}/zero-led-id.pub)
file(READ ${key_file} key)
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "\n" "\r\n" crlf "${key}")
file(WRITE ${WORK}/crlf.pub "${crlf}")
string(REGEX REPLACE "^untrusted comment: [^\n]*" "untrusted comment: release key, renamed"
       edited "${key}")
file(WRITE ${WORK}/edited-comment.pub "${edited}")
string(REGEX REPLACE "[A-Za-z0-9+/]\n$" "\n" truncated "${key}")
file(WRITE ${WORK}/truncated.pub "${truncated}")

set(keys ${key_file} ${WORK}/crlf.pub ${WORK}/edited-comment.pub)
set(not_keys ${FIXTURES}/signed.txt.minisig ${FIXTURES}/signed.txt ${WORK}/truncated.pub)

set(failures "")
foreach(file IN LISTS keys not_keys)
  if(file IN_LIST keys)
    set(expected "accepted")
  else()
    set(expected "refused")
  endif()
  execute_process(COMMAND ${MINISIGN} -V -q -p ${file} -m ${FIXTURES}/signed.txt
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(by_minisign "accepted")
  else()
    set(by_minisign "refused")
  endif()
  varnek_read_minisign_public_key(${file} base64 error)
  if(error)
    set(by_check "refused")
  else()
    set(by_check "accepted")
  endif()
  if(NOT by_minisign STREQUAL expected OR NOT by_check STREQUAL expected)
    string(APPEND failures "\n  ${file}: ${by_check} by the check, ${by_minisign} by minisign, "
                           "should be ${expected} ${error}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "update keys:${failures}")
endif()
