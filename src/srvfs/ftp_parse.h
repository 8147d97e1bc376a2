// Reading what an FTP server answers: the passive address, SIZE and MDTM replies and the
// machine listing of MLSD (RFC 3659).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek::srvfs {

// The port of a 227 reply's (h1,h2,h3,h4,p1,p2); the error text says why it cannot be read.
Result<std::uint16_t> parse_passive_port(std::string_view reply_text);

// The run of digits that ends a 213 reply line after white space ("\s+(\d+)\s*$").
std::optional<std::uint64_t> parse_size_reply(std::string_view line);

// The first fourteen-digit word of a 213 reply as "YYYY-MM-DD HH:MM:SS", when it is a valid
// date and time.
std::optional<std::string> parse_mdtm_reply(std::string_view reply);

struct MlsdEntry {
  enum class Type { File, Dir, Link };
  std::string name;
  Type type = Type::File;
  std::uint64_t size = 0;
  std::uint64_t modified_seconds = 0;  // since 1970; earlier times count as 1970
};

// One line of a machine listing, "fact=value;...; name"; nothing for a line that is not a
// valid entry.
std::optional<MlsdEntry> parse_mlsd_line(std::string_view line);

}  // namespace varnek::srvfs
