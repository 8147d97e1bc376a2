// The passes of the game-log tailer thread, exposed so that a pass can be driven on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/regex.h"
#include "shell/app.h"

namespace varnek::auto_pin {

using Sleep = std::function<void(std::chrono::milliseconds)>;

struct LogPosition {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The pause before each pass: 5 s while the window "main" reports itself hidden, 500 ms
// otherwise (visible, missing, or its visibility unknown).
std::chrono::milliseconds tail_interval(const shell::AppHandle& app);

// One pass: the pause, then reading what was appended and reporting its last position. A pass
// for a configuration that changed while it ran ends after the read in which it changed, counts
// nothing as read and reports nothing.
// after_read runs after each read of the file, so that a test can change the configuration
// in the middle of a pass.
void auto_pin_pass(const shell::AppHandle& app, const Sleep& sleep,
                   const std::function<void()>& after_read = {});

// The matching work of one pass, across all its lines and reads: a pattern that backtracks
// without end must not hold the tailer for long. Once it is spent, the remaining lines count
// as not matching; lines are searched from the last, so the budget goes to the newest first.
inline constexpr std::uint64_t kPassMatchBudget = 10'000'000;

// The position of the last line of text whose first match has parsable groups x and y and
// whose coordinates are all finite; z is 0 when its group is missing, did not take part or
// does not parse. The searches are charged to budget, the last line's first: lines it no longer
// pays for count as not matching.
std::optional<LogPosition> last_position_in(const Regex& regex, std::string_view text,
                                            MatchBudget& budget);

}  // namespace varnek::auto_pin
