#include "auto_pin/tailer.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "auto_pin/auto_pin.h"
#include "auto_pin/auto_pin_state.h"
#include "auto_pin/log_text.h"
#include "common/log_line.h"
#include "common/utf8.h"
#include "platform/read_file.h"
#include "platform/thread.h"
#include "position/last_position.h"
#include "position/position_events.h"

namespace varnek::auto_pin {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kVisibleInterval{500};
constexpr milliseconds kHiddenInterval{5000};
// What one read holds at most; a pass reads a log that grew by more in several reads.
constexpr std::size_t kMaxReadBytes = 16 * 1024 * 1024;

struct PassStart {
  std::uint64_t offset = 0;
  bool in_long_line = false;
};

// The compiled pattern of this pass, compiled again only when its text changed or failed last
// time. The slot is held during the compile, so that a reconfiguration waits for it.
std::optional<Regex> pattern_for_pass(const std::string& pattern) {
  auto state = lock_auto_pin_state();
  if (state->cached_regex && state->cached_pattern == pattern) return state->cached_regex;
  auto compiled = Regex::compile(pattern);
  state->cached_pattern = pattern;
  if (!compiled) {
    state->cached_regex.reset();
    log_line("[auto-pin] regex compile failed: " + compiled.error());
    return std::nullopt;
  }
  state->cached_regex = std::move(compiled).value();
  return state->cached_regex;
}

bool is_current(std::uint64_t generation) {
  return lock_auto_pin_state()->generation == generation;
}

// Applies the size seen now, unless the configuration is no longer the one of generation;
// answers where to start reading, or nothing when this pass reads nothing (first sight of the
// file, nothing new, or a configuration that changed).
std::optional<PassStart> start_for_size(std::uint64_t size, std::uint64_t generation) {
  auto state = lock_auto_pin_state();
  if (state->generation != generation) return std::nullopt;
  bool first_sight = false;
  if (size < state->last_size) {
    state->offset = size;
    state->in_long_line = false;
  } else if (state->offset == 0 && state->last_size == 0) {
    state->offset = size;
    first_sight = true;
  }
  state->last_size = size;
  if (first_sight || state->offset >= size) return std::nullopt;
  return PassStart{state->offset, state->in_long_line};
}

struct PassRead {
  std::uint64_t end = 0;  // where the file has been consumed up to
  bool in_long_line = false;
  std::optional<LogPosition> position;
};

// Reads from start to the end of the file, however far it has grown, and finds the last
// position in it. A read that fills the limit ends at its last line break and the next read
// starts after it, so that the limit cuts no line. A line that does not fit one read, its line
// break included, is skipped whole up to that break, which may come in a later pass: no piece of
// it is matched. A failed read ends the pass where the reads before it ended; nothing when the
// first one fails, or when the configuration is no longer the one of generation after a read
// (the next pass then finds the new log without waiting for the rest of the old one).
std::optional<PassRead> read_on(const platform::ReadableFile& file, const PassStart& start,
                                const Regex& regex, std::uint64_t generation,
                                const std::function<void()>& after_read) {
  PassRead read{start.offset, start.in_long_line, std::nullopt};
  MatchBudget budget(kPassMatchBudget);
  bool any_read = false;
  for (;;) {
    Result<std::string> bytes = file.read(read.end, kMaxReadBytes);
    if (!bytes) break;
    any_read = true;
    const std::string_view piece = *bytes;
    const bool full = piece.size() == kMaxReadBytes;
    std::size_t begin = 0;
    if (read.in_long_line) {
      const std::size_t line_end = piece.find('\n');
      read.in_long_line = line_end == std::string_view::npos;
      begin = read.in_long_line ? piece.size() : line_end + 1;
    }
    std::size_t end = piece.size();
    if (full && !read.in_long_line) {
      const std::size_t last_break = piece.rfind('\n');
      if (last_break != std::string_view::npos && last_break >= begin) {
        end = last_break + 1;
      } else if (begin == 0) {
        read.in_long_line = true;  // from the start of this read to past its end
        begin = end;
      } else {
        end = begin;  // the line after the long one starts the next read
      }
    }
    if (auto found =
            last_position_in(regex, utf8_lossy(piece.substr(begin, end - begin)), budget)) {
      read.position = found;
    }
    read.end += end;
    if (after_read) after_read();
    if (!is_current(generation)) return std::nullopt;
    if (!full) break;
  }
  if (!any_read) return std::nullopt;
  return read;
}

// Counts what the pass consumed, unless the configuration changed while it ran.
bool store_read(const PassRead& read, std::uint64_t generation) {
  auto state = lock_auto_pin_state();
  if (state->generation != generation) return false;
  state->offset = read.end;
  state->in_long_line = read.in_long_line;
  return true;
}

}  // namespace

milliseconds tail_interval(const shell::AppHandle& app) {
  std::shared_ptr<shell::Window> main = app->get_window("main");
  if (!main) return kVisibleInterval;
  Result<bool> visible = main->is_visible();
  if (visible.ok() && !*visible) return kHiddenInterval;
  return kVisibleInterval;
}

std::optional<LogPosition> last_position_in(const Regex& regex, std::string_view text,
                                            MatchBudget& budget) {
  const std::vector<std::string_view> lines = split_lines(text);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::optional<RegexMatch> match = regex.find(*line, budget);
    if (!match) continue;
    std::optional<std::string_view> x_text = match->group("x");
    std::optional<std::string_view> y_text = match->group("y");
    if (!x_text || !y_text) continue;
    std::optional<double> x = parse_decimal_f64(*x_text);
    std::optional<double> y = parse_decimal_f64(*y_text);
    if (!x || !y) continue;
    std::optional<std::string_view> z_text = match->group("z");
    const double z = z_text ? parse_decimal_f64(*z_text).value_or(0.0) : 0.0;
    // A decimal too large for a double reads as an infinity, which is no place on the map.
    if (!std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(z)) continue;
    return LogPosition{*x, *y, z};
  }
  return std::nullopt;
}

void auto_pin_pass(const shell::AppHandle& app, const Sleep& sleep,
                   const std::function<void()>& after_read) {
  sleep(tail_interval(app));

  std::optional<AutoPinConfig> config;
  std::uint64_t generation = 0;
  {
    auto state = lock_auto_pin_state();
    config = state->config;
    generation = state->generation;
  }
  if (!config) return;

  std::optional<Regex> regex = pattern_for_pass(config->pattern);
  if (!regex) return;

  Result<platform::ReadableFile> file =
      platform::ReadableFile::open(std::filesystem::path(config->log_path));
  if (!file) return;
  Result<std::uint64_t> size = file->size();
  if (!size) return;

  std::optional<PassStart> start = start_for_size(*size, generation);
  if (!start) return;

  std::optional<PassRead> read = read_on(*file, *start, *regex, generation, after_read);
  if (!read || !store_read(*read, generation)) return;

  const std::optional<LogPosition>& position = read->position;
  if (!position) return;
  position::record_last_position(position->x, position->y, position->z);
  (void)position::emit_auto_pin_position(
      app, position::AutoPinPosition{position->x, position->y, position->z, "log"});
}

void auto_pin_thread(shell::AppHandle app) {
  // Unconfigured, a pass would only sleep and find the slot empty: wait for a log instead.
  while (wait_for_auto_pin_config()) auto_pin_pass(app, platform::pause_thread);
}

}  // namespace varnek::auto_pin
