#include "auto_pin/tailer.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "auto_pin/auto_pin.h"
#include "auto_pin/auto_pin_state.h"
#include "auto_pin/log_text.h"
#include "common/utf8.h"
#include "platform/read_file.h"
#include "position/last_position.h"
#include "position/position_events.h"

namespace varnek::auto_pin {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kVisibleInterval{500};
constexpr milliseconds kHiddenInterval{5000};
// What one pass reads at most; a log that grew by more is read on over the next passes.
constexpr std::size_t kMaxPassBytes = 16 * 1024 * 1024;

// The compiled pattern of this pass, compiled again only when its text changed or failed last
// time. The slot is held during the compile, so that a reconfiguration waits for it.
std::optional<Regex> pattern_for_pass(const std::string& pattern) {
  auto state = lock_auto_pin_state();
  if (state->cached_regex && state->cached_pattern == pattern) return state->cached_regex;
  auto compiled = Regex::compile(pattern);
  state->cached_pattern = pattern;
  if (!compiled) {
    state->cached_regex.reset();
    std::cerr << "[auto-pin] regex compile failed: " << compiled.error() << std::endl;
    return std::nullopt;
  }
  state->cached_regex = std::move(compiled).value();
  return state->cached_regex;
}

// Applies the size seen now; answers where to start reading, or nothing when this pass reads
// nothing (first sight of the file, or nothing new).
std::optional<std::uint64_t> start_for_size(std::uint64_t size) {
  auto state = lock_auto_pin_state();
  bool first_sight = false;
  if (size < state->last_size) {
    state->offset = size;
  } else if (state->offset == 0 && state->last_size == 0) {
    state->offset = size;
    first_sight = true;
  }
  state->last_size = size;
  std::uint64_t start = state->offset;
  if (first_sight || start >= size) return std::nullopt;
  return start;
}

}  // namespace

milliseconds tail_interval(const shell::AppHandle& app) {
  std::shared_ptr<shell::Window> main = app->get_window("main");
  if (!main) return kVisibleInterval;
  Result<bool> visible = main->is_visible();
  if (visible.ok() && !*visible) return kHiddenInterval;
  return kVisibleInterval;
}

std::optional<LogPosition> last_position_in(const Regex& regex, std::string_view text) {
  std::optional<LogPosition> found;
  for (std::string_view line : split_lines(text)) {
    std::optional<RegexMatch> match = regex.find(line);
    if (!match) continue;
    std::optional<std::string_view> x_text = match->group("x");
    std::optional<std::string_view> y_text = match->group("y");
    if (!x_text || !y_text) continue;
    std::optional<double> x = parse_decimal_f64(*x_text);
    std::optional<double> y = parse_decimal_f64(*y_text);
    if (!x || !y) continue;
    std::optional<std::string_view> z_text = match->group("z");
    std::optional<double> z = z_text ? parse_decimal_f64(*z_text) : std::nullopt;
    found = LogPosition{*x, *y, z.value_or(0.0)};
  }
  return found;
}

void auto_pin_pass(const shell::AppHandle& app, const Sleep& sleep) {
  sleep(tail_interval(app));

  std::optional<AutoPinConfig> config = lock_auto_pin_state()->config;
  if (!config) return;

  std::optional<Regex> regex = pattern_for_pass(config->pattern);
  if (!regex) return;

  Result<platform::ReadableFile> file =
      platform::ReadableFile::open(std::filesystem::path(config->log_path));
  if (!file) return;
  Result<std::uint64_t> size = file->size();
  if (!size) return;

  std::optional<std::uint64_t> start = start_for_size(*size);
  if (!start) return;

  Result<std::string> bytes = file->read(*start, kMaxPassBytes);
  if (!bytes) return;
  lock_auto_pin_state()->offset = *start + bytes->size();

  std::optional<LogPosition> found = last_position_in(*regex, utf8_lossy(*bytes));
  if (!found) return;
  position::record_last_position(found->x, found->y, found->z);
  (void)position::emit_auto_pin_position(
      app, position::AutoPinPosition{found->x, found->y, found->z, "log"});
}

void auto_pin_thread(shell::AppHandle app) {
  const Sleep sleep = [](milliseconds pause) { std::this_thread::sleep_for(pause); };
  for (;;) {
    // Unconfigured, a pass would only sleep and find the slot empty: wait for a log instead.
    wait_for_auto_pin_config();
    auto_pin_pass(app, sleep);
  }
}

}  // namespace varnek::auto_pin
