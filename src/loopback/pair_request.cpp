#include "loopback/pair_request.h"

#include "common/ascii.h"
#include "common/utf8.h"

namespace varnek::loopback {

namespace {

// The code point at text[i], which is valid UTF-8 (the text went through utf8_lossy); advances i.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const Utf8Sequence s = decode_utf8_at(text, i);
  i += s.length;
  return s.code_point;
}

void append_latin1(std::string& out, unsigned char byte) {
  if (byte < 0x80) {
    out.push_back(static_cast<char>(byte));
  } else {
    out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
}

std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<std::string_view> request_path(std::string_view text) {
  std::string_view line = first_line(text);
  int piece = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t start = i;
    if (is_unicode_white_space(next_code_point(line, i))) continue;
    std::size_t end = i;
    while (end < line.size()) {
      std::size_t next = end;
      if (is_unicode_white_space(next_code_point(line, next))) break;
      end = next;
    }
    if (++piece == 2) return line.substr(start, end - start);
    i = end;
  }
  return std::nullopt;
}

std::optional<std::string_view> find_token_value(std::string_view query) {
  for (;;) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    std::size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    if (key == "token") {
      return eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::string decode_token(std::string_view value) {
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    auto byte = static_cast<unsigned char>(value[i]);
    if (byte == '%' && i + 2 < value.size()) {
      int high = ascii::hex_value(value[i + 1]);
      int low = ascii::hex_value(value[i + 2]);
      if (high >= 0 && low >= 0) {
        append_latin1(out, static_cast<unsigned char>(high * 16 + low));
        i += 3;
        continue;
      }
    }
    append_latin1(out, byte == '+' ? ' ' : byte);
    ++i;
  }
  return out;
}

PairOutcome read_pair_request(std::string_view bytes) {
  std::string text = utf8_lossy(bytes);
  std::optional<std::string_view> path = request_path(text);
  if (!path || path->size() < 5 || path->substr(0, 5) != "/pair") return {};
  std::size_t question = path->find('?');
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : path->substr(question + 1);
  std::optional<std::string_view> value = find_token_value(query);
  if (!value) return {PairAnswer::ListenerPage, {}};
  return {PairAnswer::SignedIn, decode_token(*value)};
}

}  // namespace varnek::loopback
