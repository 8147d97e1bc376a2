// JSON text as JavaScript writes it: JSON.stringify escapes a surrogate that has no partner
// ("\ud800"), which names no character and which the JSON parser refuses. Such an escape is
// read as U+FFFD, as every other broken character of outside text is.
#pragma once

#include <string>
#include <string_view>

namespace varnek::json {

// The text with each escape of an unpaired surrogate replaced by "\ufffd"; every other byte,
// escaped pairs included, is copied unchanged.
std::string replace_lone_surrogates(std::string_view text);

}  // namespace varnek::json
