// validate_log_file: checks a game log and a coordinate pattern before the user sets them for
// the tailer. Looks at the last 64 KiB of the file; every problem is reported in the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/invoke.h"

namespace varnek::app {

struct LogValidation {
  bool ok = false;
  std::optional<std::string> error;
  std::uint64_t file_size = 0;
  bool regex_ok = false;
  std::uint32_t lines_scanned = 0;
  std::uint32_t matches = 0;
  std::optional<double> last_x;
  std::optional<double> last_y;
};

// The answer for a path (used as given) and a pattern; reads nothing but the file.
LogValidation validate_log(const std::string& path, const std::string& regex);

// Compact JSON, keys in declaration order; a float that is not finite is written null.
std::string to_json(const LogValidation& validation);

// The command body: arguments path and regex (text); always answers a LogValidation.
void validate_log_file(shell::InvokeCall& call);

}  // namespace varnek::app
