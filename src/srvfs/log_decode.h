// Turning the bytes of one tail window into text. The server writes its logs in UTF-16LE,
// often without a byte-order mark; the first window of a file is guessed from its zero bytes,
// later windows are read as UTF-16LE unless they start with a mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnek::srvfs {

// The first window of a file (it starts at offset 0).
std::string decode_log_bytes(std::string_view bytes);

// A window that starts at start: the first one by decode_log_bytes, any other by its mark or
// else as UTF-16LE.
std::string decode_window(std::uint64_t start, std::string_view bytes);

}  // namespace varnek::srvfs
