#include "common/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>

namespace varnek {

namespace {

// Bounds on one search, all start positions together. Coordinate patterns on log lines stay far
// below them; a catastrophic pattern gives up after some tens of milliseconds of work, however
// long the line (bench/tailer_bench.cpp measures the worst line).
// PCRE2's own match limit counts afresh at each start position, so the search also counts the
// pattern items it tries (the automatic callouts) and gives up once they reach the limit. An
// item may consume a whole run of characters at once (a repeat made possessive, a back
// reference), so each step also counts the characters the match moved over since the last one.
constexpr std::uint32_t kMatchLimit = 1'000'000;
// The first limit a budgeted search runs under; ordinary patterns on log lines finish below it.
constexpr std::uint32_t kFirstBudgetedLimit = 32;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;

constexpr std::uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_AUTO_CALLOUT;

std::string error_message(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return "unknown error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// A default-constructed view has no storage; PCRE2 wants a pointer even for empty text.
PCRE2_SPTR text_pointer(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
}

// What a search may still spend, and where its match stood at the last step.
struct StepCount {
  std::uint64_t left = 0;
  PCRE2_SIZE start = PCRE2_UNSET;  // the start position of the current attempt
  PCRE2_SIZE position = 0;
};

// The automatic callout before each pattern item: spends one step plus the characters the match
// moved over, forwards or back, since the last step of the same attempt (a new attempt counts
// from its start position: finding where to start is one linear scan per search). Ends the
// search as a match limit does once the steps are spent.
int count_step(pcre2_callout_block* block, void* data) {
  auto& count = *static_cast<StepCount*>(data);
  if (block->start_match != count.start) {
    count.start = block->start_match;
    count.position = block->start_match;
  }
  const PCRE2_SIZE at = block->current_position;
  const std::uint64_t moved = at > count.position ? at - count.position : count.position - at;
  count.position = at;
  if (count.left <= moved) {
    count.left = 0;
    return PCRE2_ERROR_MATCHLIMIT;
  }
  count.left -= moved + 1;
  return 0;
}

}  // namespace

struct RegexCode {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  std::uint32_t group_count = 0;

  RegexCode() = default;
  RegexCode(const RegexCode&) = delete;
  RegexCode& operator=(const RegexCode&) = delete;
  ~RegexCode() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

Result<Regex> Regex::compile(std::string_view pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  auto code = std::make_shared<RegexCode>();
  code->code = pcre2_compile(text_pointer(pattern), pattern.size(), kCompileOptions, &error_code,
                             &error_offset, nullptr);
  if (code->code == nullptr) {
    return make_error(error_message(error_code) + " at offset " + std::to_string(error_offset));
  }
  code->context = pcre2_match_context_create(nullptr);
  if (code->context == nullptr) return make_error("out of memory for the match context");
  pcre2_set_match_limit(code->context, kMatchLimit);
  pcre2_set_depth_limit(code->context, kDepthLimit);
  pcre2_set_heap_limit(code->context, kHeapLimitKib);
  pcre2_pattern_info(code->code, PCRE2_INFO_CAPTURECOUNT, &code->group_count);
  return Regex(std::move(code));
}

std::optional<RegexMatch> Regex::find(std::string_view subject) const {
  bool limit_hit = false;
  return find_under(subject, kMatchLimit, 0, limit_hit);
}

std::optional<RegexMatch> Regex::find_settled(std::string_view subject) const {
  bool limit_hit = false;
  return find_under(subject, kMatchLimit, PCRE2_PARTIAL_HARD, limit_hit);
}

std::optional<RegexMatch> Regex::find(std::string_view subject, MatchBudget& budget) const {
  std::uint32_t limit = kFirstBudgetedLimit;
  for (;;) {
    const auto allowed =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, budget.remaining_));
    if (allowed == 0) return std::nullopt;
    budget.remaining_ -= allowed;
    bool limit_hit = false;
    std::optional<RegexMatch> match = find_under(subject, allowed, 0, limit_hit);
    if (!limit_hit || allowed < limit || limit == kMatchLimit) return match;
    limit = std::min(limit * 2, kMatchLimit);
  }
}

std::optional<RegexMatch> Regex::find_under(std::string_view subject, std::uint32_t match_limit,
                                            std::uint32_t options, bool& limit_hit) const {
  // Each search counts its own steps, so it needs a context of its own: other threads may be
  // matching with the same code.
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context(
      pcre2_match_context_copy(code_->context), &pcre2_match_context_free);
  if (!context) return std::nullopt;
  StepCount steps{match_limit};
  pcre2_set_match_limit(context.get(), match_limit);
  pcre2_set_callout(context.get(), count_step, &steps);
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code_->code, nullptr), &pcre2_match_data_free);
  if (!data) return std::nullopt;
  int rc = pcre2_match(code_->code, text_pointer(subject), subject.size(), 0, options, data.get(),
                       context.get());
  limit_hit = rc == PCRE2_ERROR_MATCHLIMIT;
  // No match, a match that the subject's end cut short, a limit hit or any other failure: the
  // subject simply does not match.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  std::vector<std::optional<std::string_view>> groups(code_->group_count + 1);
  for (int i = 0; i < rc; ++i) {
    PCRE2_SIZE start = ovector[2 * i];
    PCRE2_SIZE end = ovector[2 * i + 1];
    if (start == PCRE2_UNSET || end < start) continue;
    groups[static_cast<std::size_t>(i)] = subject.substr(start, end - start);
  }
  return RegexMatch(code_, std::move(groups));
}

std::optional<std::string_view> RegexMatch::group(std::size_t index) const {
  if (index >= groups_.size()) return std::nullopt;
  return groups_[index];
}

std::optional<std::string_view> RegexMatch::group(std::string_view name) const {
  std::string key(name);
  int number =
      pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (number < 0) return std::nullopt;
  return group(static_cast<std::size_t>(number));
}

}  // namespace varnek
