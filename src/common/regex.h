// Regular expressions for user-supplied patterns: PCRE2 in UTF mode with Unicode properties.
// Named groups may be written (?P<name>...) or (?<name>...). Every search runs under fixed match
// and depth limits, which bound the work of all its start positions together, so that a
// pathological pattern costs a bounded amount of work per subject, however long; a subject on
// which a pattern hits a limit counts as not matching. The work counted includes the characters
// that one pattern item consumes at once (a possessive repeat, a back reference).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varnek {

struct RegexCode;

// The groups of one match, as views into the matched subject (which must outlive it).
class RegexMatch {
 public:
  // The text of the named group, or nothing when the pattern has no such group or the group
  // did not take part in the match.
  std::optional<std::string_view> group(std::string_view name) const;
  // Group 0 is the whole match.
  std::optional<std::string_view> group(std::size_t index) const;

 private:
  friend class Regex;
  RegexMatch(std::shared_ptr<const RegexCode> code,
             std::vector<std::optional<std::string_view>> groups)
      : code_(std::move(code)), groups_(std::move(groups)) {}

  std::shared_ptr<const RegexCode> code_;
  std::vector<std::optional<std::string_view>> groups_;
};

// Matching work that several searches share, in steps of a search (one per pattern item tried,
// backtracking included, plus one per character the match moved over between two items). Each
// search is charged the limits it ran under, so that all of them together do no more work than the
// budget allows.
class MatchBudget {
 public:
  explicit MatchBudget(std::uint64_t units) : remaining_(units) {}
  bool spent() const { return remaining_ == 0; }

 private:
  friend class Regex;
  std::uint64_t remaining_;
};

// A compiled pattern. Copies share the compiled code; matching from several threads at once is
// safe.
class Regex {
 public:
  // The error is PCRE2's description followed by " at offset N".
  static Result<Regex> compile(std::string_view pattern);

  // The first match anywhere in subject, or nothing (also when a limit was hit or the subject
  // is not valid UTF-8 where the pattern needs it).
  std::optional<RegexMatch> find(std::string_view subject) const;
  bool is_match(std::string_view subject) const { return find(subject).has_value(); }

  // find, for a subject that more text may follow: a match that reached the subject's end while
  // it could still have gone on (a number that may have more digits, an optional part that may
  // still come) is no match, since what follows could change it.
  std::optional<RegexMatch> find_settled(std::string_view subject) const;

  // find, charged to budget: the search first runs under a small limit and doubles it while it
  // runs out, up to the limit of find. A search that the budget cannot pay for, and every
  // search once the budget is spent, does not match.
  std::optional<RegexMatch> find(std::string_view subject, MatchBudget& budget) const;

 private:
  explicit Regex(std::shared_ptr<const RegexCode> code) : code_(std::move(code)) {}
  // One search with PCRE2's options under match_limit; limit_hit tells whether it ran out.
  std::optional<RegexMatch> find_under(std::string_view subject, std::uint32_t match_limit,
                                       std::uint32_t options, bool& limit_hit) const;
  std::shared_ptr<const RegexCode> code_;
};

}  // namespace varnek
