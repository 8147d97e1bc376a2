#include "srvfs/ftp_parse.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/ascii.h"

namespace varnek::srvfs {

namespace {

using ascii::all_digits;
using ascii::equal_ignoring_case;
using ascii::is_digit;
using ascii::is_space;

bool is_word(char c) {
  return ascii::is_alnum(c) || c == '_';
}

std::optional<std::uint64_t> parse_u64(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

struct DateTime {
  std::chrono::year_month_day date;
  int hour, minute, second;
};

// Fourteen digits YYYYMMDDHHMMSS forming a valid date and time.
std::optional<DateTime> read_date_time(std::string_view digits) {
  if (digits.size() != 14 || !all_digits(digits)) return std::nullopt;
  auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (digits[i] - '0');
    return value;
  };
  const DateTime t{std::chrono::year{number(0, 4)} / number(4, 2) / number(6, 2), number(8, 2),
                   number(10, 2), number(12, 2)};
  if (!t.date.ok() || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

// RFC 3659 lets a time carry a fraction of a second after its fourteen digits: the time without
// it. Any other text is answered unchanged, to fail as it is.
std::string_view without_fraction(std::string_view value) {
  if (value.size() > 15 && value[14] == '.' && all_digits(value.substr(15))) {
    return value.substr(0, 14);
  }
  return value;
}

// Applies one fact to the entry; false when the fact makes the line invalid.
bool apply_fact(std::string_view name, std::string_view value, MlsdEntry& entry) {
  if (equal_ignoring_case(name, "type")) {
    if (equal_ignoring_case(value, "file")) {
      entry.type = MlsdEntry::Type::File;
    } else if (equal_ignoring_case(value, "dir")) {
      entry.type = MlsdEntry::Type::Dir;
    } else if (equal_ignoring_case(value, "link")) {
      entry.type = MlsdEntry::Type::Link;
    } else {
      return false;
    }
  } else if (equal_ignoring_case(name, "size")) {
    auto size = parse_u64(value.starts_with('+') ? value.substr(1) : value);
    if (!size) return false;
    entry.size = *size;
  } else if (equal_ignoring_case(name, "modify")) {
    auto t = read_date_time(without_fraction(value));
    if (!t) return false;
    const std::int64_t seconds = std::chrono::sys_days(t->date).time_since_epoch().count() * 86400 +
                                 t->hour * 3600 + t->minute * 60 + t->second;
    entry.modified_seconds = seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
  }
  // unix.mode, unix.uid, unix.gid and any other fact carry nothing the listing uses, so their
  // form never costs an entry: servers write the mode with three or with four digits (0644).
  return true;
}

}  // namespace

Result<std::uint16_t> parse_passive_port(std::string_view reply_text) {
  const Error unreadable = make_error("no address in passive reply: " + std::string(reply_text));
  std::size_t at = reply_text.find('(');
  if (at == std::string_view::npos) {
    at = 0;
    while (at < reply_text.size() && !is_digit(reply_text[at])) ++at;
  } else {
    ++at;
  }
  std::array<unsigned, 6> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      if (at >= reply_text.size() || reply_text[at] != ',') return unreadable;
      ++at;
    }
    const std::size_t begin = at;
    while (at < reply_text.size() && is_digit(reply_text[at]) && at - begin < 3) ++at;
    auto value = parse_u64(reply_text.substr(begin, at - begin));
    if (!value || *value > 255) return unreadable;
    numbers[i] = static_cast<unsigned>(*value);
  }
  return static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
}

std::optional<std::uint64_t> parse_size_reply(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && is_space(line[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && is_digit(line[begin - 1])) --begin;
  if (begin == end || begin == 0 || !is_space(line[begin - 1])) return std::nullopt;
  return parse_u64(line.substr(begin, end - begin));
}

std::optional<std::string> parse_mdtm_reply(std::string_view reply) {
  for (std::size_t at = 0; at < reply.size();) {
    if (!is_word(reply[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < reply.size() && is_word(reply[end])) ++end;
    const std::string_view word = reply.substr(at, end - at);
    at = end;
    if (word.size() != 14 || !all_digits(word)) continue;
    auto t = read_date_time(word);
    if (!t) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d",
                  static_cast<int>(t->date.year()), static_cast<unsigned>(t->date.month()),
                  static_cast<unsigned>(t->date.day()), t->hour, t->minute, t->second);
    return std::string(text);
  }
  return std::nullopt;
}

std::optional<MlsdEntry> parse_mlsd_line(std::string_view line) {
  // Each fact ends with ";" and the facts end with one blank: the name is everything after it,
  // ";" and blanks included. A line without facts starts with that blank.
  std::size_t facts_end = 0;
  if (!line.starts_with(' ')) {
    const std::size_t at = line.find("; ");
    if (at == std::string_view::npos) return std::nullopt;
    facts_end = at + 1;
  }
  MlsdEntry entry;
  entry.name = std::string(line.substr(facts_end + 1));
  for (std::string_view fact : split(line.substr(0, facts_end), ';')) {
    const std::vector<std::string_view> parts = split(fact, '=');
    if (parts.size() < 2) continue;
    if (!apply_fact(parts[0], parts[1], entry)) return std::nullopt;
  }
  return entry;
}

}  // namespace varnek::srvfs
