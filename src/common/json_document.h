// Parsing a JSON document from text, as stored files are read: exactly one value, surrounded
// only by blanks, tabs, carriage returns and line feeds (a byte-order mark or anything after
// the value fails), valid UTF-8, and no object that holds a key twice.
#pragma once

#include <string_view>

#include "common/json_read.h"
#include "common/result.h"

namespace varnek::json {

Result<Json> parse_document(std::string_view text);

}  // namespace varnek::json
