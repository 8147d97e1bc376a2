// What the tailer reads from the game's log, as it reads it: decoded leniently, split into
// lines, matched with the default pattern and with one that also takes z, every number parsed.
#include <memory>
#include <vector>

#include "auto_pin/log_text.h"
#include "auto_pin/tailer.h"
#include "common/regex.h"
#include "common/utf8.h"
#include "fuzz_input.h"
#include "settings/settings.h"

using namespace varnek;

namespace {

const Regex& compiled(std::string_view pattern) {
  static std::vector<std::unique_ptr<Regex>> kept;
  auto regex = Regex::compile(pattern);
  fuzz::require(static_cast<bool>(regex), "the pattern compiles");
  return *kept.emplace_back(std::make_unique<Regex>(std::move(regex).value()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Regex& default_pattern = compiled(settings::default_settings().auto_pin_log_regex);
  static const Regex& with_z = compiled(R"(X=(?P<x>\S+)\s+Y=(?P<y>\S+)(?:\s+Z=(?P<z>\S+))?)");
  const std::string text = utf8_lossy(fuzz::as_text(data, size));
  for (const Regex* pattern : {&default_pattern, &with_z}) {
    MatchBudget pass(auto_pin::kPassMatchBudget);
    (void)auto_pin::last_position_in(*pattern, text, pass);
  }
  for (std::string_view line : auto_pin::split_lines(text)) (void)auto_pin::parse_f64(line);
  return 0;
}
