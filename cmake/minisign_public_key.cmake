# varnek_read_minisign_public_key(<file> <base64 variable> <error variable>)
#   reads a minisign public-key file as the program does (common/minisign.cpp): a first line
#   "untrusted comment: ...", then the base64 of "Ed", the key id and the Ed25519 key, 56
#   characters; lines end in LF or CRLF, and what follows the key line is not read. Sets the
#   base64 variable to the base64 of the whole file, as the configuration carries it, and the
#   error variable to why the file is refused, or to nothing.
function(varnek_read_minisign_public_key file base64_out error_out)
  set(${base64_out} "" PARENT_SCOPE)
  set(refused "${file} is not a minisign public-key file")
  file(READ ${file} text)
  if(NOT text MATCHES "^untrusted comment: [^\n]*\n([^\r\n]*)\r?(\n|$)")
    set(${error_out} "${refused}: it does not begin with an untrusted comment and a key line"
        PARENT_SCOPE)
    return()
  endif()
  # "Ed" in base64 is "RW" and one of Q, R, S, T.
  set(key_line "${CMAKE_MATCH_1}")
  string(LENGTH "${key_line}" key_length)
  if(NOT key_length EQUAL 56 OR NOT key_line MATCHES "^RW[QRST][A-Za-z0-9+/]*$")
    set(${error_out} "${refused}: its second line is not the base64 of an Ed25519 key"
        PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND base64 -w0 ${file} OUTPUT_VARIABLE base64 RESULT_VARIABLE status
                  ERROR_VARIABLE base64_error)
  if(NOT status EQUAL 0)
    set(${error_out} "base64 could not read ${file}: ${base64_error}" PARENT_SCOPE)
    return()
  endif()
  set(${base64_out} "${base64}" PARENT_SCOPE)
  set(${error_out} "" PARENT_SCOPE)
endfunction()
