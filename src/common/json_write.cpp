#include "common/json_write.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/utf8.h"

namespace varnek::json {

namespace {

// Lays the shortest digits out as serde_json does: plain decimals while the decimal point lies
// within 16 digits of the first one (down to 1e-5), exponent form beyond.
std::string layout_decimal(bool negative, std::string_view digits, int point) {
  std::string out = negative ? "-" : "";
  const int length = static_cast<int>(digits.size());
  if (point >= length && point <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out.append(digits.substr(0, static_cast<std::size_t>(point)));
    out += '.';
    out.append(digits.substr(static_cast<std::size_t>(point)));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits.substr(1));
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace

std::string_view unicode_escape(unsigned char c, EscapeBuffer& buffer) {
  static constexpr char kHex[] = "0123456789abcdef";
  buffer = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0f]};
  return {buffer.data(), buffer.size()};
}

std::string_view escape(unsigned char c, EscapeBuffer& buffer) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return unicode_escape(c, buffer);
  }
}

std::string format_f64(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
  (void)ec;  // 64 bytes hold every double in scientific form
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the '.'
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  return layout_decimal(std::signbit(value), digits, exponent + 1);
}

// Runs of characters that need no escape go whole: a settings file or a log window is almost all
// of them.
void append_string(std::string& out, std::string_view value) {
  out += '"';
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      const Utf8Sequence sequence = decode_utf8_at(value, i);
      if (sequence.valid) {
        i += sequence.length;
        continue;
      }
    } else if (!needs_escape(c)) {
      ++i;
      continue;
    }
    out.append(value.substr(written, i - written));
    // Each byte that is not part of a UTF-8 sequence becomes one U+FFFD.
    EscapeBuffer buffer;
    out.append(c < 0x80 ? escape(c, buffer) : "\xEF\xBF\xBD");
    written = ++i;
  }
  out.append(value.substr(written));
  out += '"';
}

void JsonWriter::new_line(std::size_t depth, bool comma) {
  out_ += comma ? ",\n" : "\n";
  out_.append(depth * 2, ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  const bool comma = !level.empty;
  level.empty = false;
  if (style_ == Style::Indented) {
    new_line(levels_.size(), comma);
  } else if (comma) {
    out_ += ',';
  }
}

JsonWriter& JsonWriter::open(char bracket, bool object) {
  before_value();
  out_ += bracket;
  levels_.push_back(Level{object, true});
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (style_ == Style::Indented && !empty) new_line(levels_.size(), false);
  out_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::begin_object() {
  return open('{', true);
}
JsonWriter& JsonWriter::end_object() {
  return close('}');
}
JsonWriter& JsonWriter::begin_array() {
  return open('[', false);
}
JsonWriter& JsonWriter::end_array() {
  return close(']');
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += style_ == Style::Indented ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  return raw("null");
}
JsonWriter& JsonWriter::boolean(bool value) {
  return raw(value ? "true" : "false");
}
JsonWriter& JsonWriter::number(double value) {
  return raw(format_f64(value));
}
JsonWriter& JsonWriter::integer(std::int64_t value) {
  return raw(std::to_string(value));
}
JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  return raw(std::to_string(value));
}

JsonWriter& JsonWriter::string(std::string_view value) {
  before_value();
  append_string(out_, value);
  return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& value) {
  return value ? string(*value) : null();
}
JsonWriter& JsonWriter::optional_number(const std::optional<double>& value) {
  return value ? number(*value) : null();
}
JsonWriter& JsonWriter::optional_unsigned(const std::optional<std::uint64_t>& value) {
  return value ? unsigned_integer(*value) : null();
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
  before_value();
  out_.append(json_text);
  return *this;
}

JsonWriter& JsonWriter::value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object:
      begin_object();
      for (const auto& [name, item] : value.items()) key(name).value(item);
      return end_object();
    case Type::array:
      begin_array();
      for (const auto& item : value) this->value(item);
      return end_array();
    case Type::binary:
      begin_array();
      for (std::uint8_t byte : value.get_binary()) unsigned_integer(byte);
      return end_array();
    case Type::string:
      return string(value.get_ref<const std::string&>());
    case Type::boolean:
      return boolean(value.get<bool>());
    case Type::number_integer:
      return integer(value.get<std::int64_t>());
    case Type::number_unsigned:
      return unsigned_integer(value.get<std::uint64_t>());
    case Type::number_float:
      return number(value.get<double>());
    case Type::null:
    case Type::discarded:
      break;
  }
  return null();
}

}  // namespace varnek::json
