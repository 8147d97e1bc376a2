// Writing JSON text in order: a JsonWriter appends values and keys as they come, compact (no
// white space between tokens) or indented (two blanks per level, one entry per line, ": " after
// each key, empty containers as "{}" and "[]", no line break after the last token).
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnek::json {

// The shortest decimal form that reads back as the same 64-bit value, always with a fraction or
// an exponent: 1 -> "1.0", 0.35 -> "0.35", 1e21 -> "1e21", 1.5e-7 -> "1.5e-7". Not finite: "null".
std::string format_f64(double value);

// True for the bytes a JSON string cannot hold as they are: the control characters, the quote
// and the backslash.
constexpr bool needs_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

// Room for the longest escape.
using EscapeBuffer = std::array<char, 6>;
// The escape of such a byte: \" \\ \b \f \n \r \t, or the \u form of the other control characters.
std::string_view escape(unsigned char c, EscapeBuffer& buffer);
// \u00XX, in lower-case hex, for any byte below 0x80.
std::string_view unicode_escape(unsigned char c, EscapeBuffer& buffer);

// Appends value as a JSON string: quote, backslash and control characters escaped, everything
// else as UTF-8. A byte sequence that is not UTF-8 is written as U+FFFD, so the output always
// parses.
void append_string(std::string& out, std::string_view value);

class JsonWriter {
 public:
  enum class Style { Compact, Indented };

  explicit JsonWriter(Style style = Style::Compact) : style_(style) {}

  // Room for a text of about bytes, made at once instead of grown step by step.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The key of the next value, inside an object.
  JsonWriter& key(std::string_view name);

  JsonWriter& null();
  JsonWriter& boolean(bool value);
  JsonWriter& number(double value);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& string(std::string_view value);
  // An absent value is written as null.
  JsonWriter& optional_string(const std::optional<std::string>& value);
  JsonWriter& optional_number(const std::optional<double>& value);
  JsonWriter& optional_unsigned(const std::optional<std::uint64_t>& value);
  // Text that already is one JSON value, inserted as it is (for example a 128-bit decimal).
  JsonWriter& raw(std::string_view json_text);
  // A parsed value; its object keys come in the value's own (sorted) order.
  JsonWriter& value(const nlohmann::json& value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool object = false;
    bool empty = true;
  };
  void before_value();
  // A line break and the indentation of depth levels, after a comma when one is due.
  void new_line(std::size_t depth, bool comma);
  JsonWriter& open(char bracket, bool object);
  JsonWriter& close(char bracket);

  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace varnek::json
