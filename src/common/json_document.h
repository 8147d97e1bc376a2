// Parsing a JSON document from text, as stored files are read: exactly one value, surrounded
// only by blanks, tabs, carriage returns and line feeds (a byte-order mark, a NUL byte or
// anything after the value fails), valid UTF-8.
//
// A key that an object holds more than once is not an error of the document: it is one of the
// record that reads that key, and a key that no reader knows is skipped whatever it holds. Such
// a key keeps one entry whose value is a mark that no JSON text can spell; readers test for it
// with is_repeated.
#pragma once

#include <string_view>

#include "common/json_read.h"
#include "common/result.h"

namespace varnek::json {

Result<Json> parse_document(std::string_view text);

// The value of a key that occurs more than once in its object.
bool is_repeated(const Json& value);

}  // namespace varnek::json
