// The answer to one command of the one-shot exchange, put together from the command responses
// that arrive for it, whole or in parts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "rcon/packet.h"

namespace varnek::rcon {

class ResponseAssembly {
 public:
  // The answer's text once it is complete, the truncation error once it can no longer be,
  // nothing while more parts are due.
  std::optional<Result<std::string>> add(const CommandResponse& response);

  // Why there is no answer when the time is up.
  Error timed_out() const;

 private:
  struct Part {
    std::uint8_t index = 0;
    std::string bytes;
  };

  bool has_part(std::uint8_t index) const;
  Error truncated() const;
  std::string text() &&;

  std::vector<Part> parts_;  // in order of arrival
  bool multi_part_seen_ = false;
  std::size_t expected_ = 0;  // stated by the most recent multi-part response
};

}  // namespace varnek::rcon
