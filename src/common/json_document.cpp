#include "common/json_document.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace varnek::json {

namespace {

// JSON text never yields a binary value, so one with this subtype marks a repeated key.
constexpr std::uint64_t kRepeatedKeySubtype = 0x7E;

Json repeated_mark() {
  return Json::binary({}, kRepeatedKeySubtype);
}

// Builds the value like the library's own parser, but marks a repeated key, which the library
// would silently let the later value overwrite. The later values are parsed into scrap.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  Json take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    Json& object = *open_.back();
    if (auto found = object.find(name); found != object.end()) {
      *found = repeated_mark();
      // A deque keeps the scrap of earlier repetitions in place while their containers are
      // still open.
      slot_ = &scrap_.emplace_back();
      return true;
    }
    slot_ = &object[name];
    return true;
  }

  std::size_t error_position() const { return error_position_; }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& failure) override {
    error_position_ = position;
    std::string text = failure.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without the id
    const std::size_t bracket = text.find("] ");
    error_ = bracket == std::string::npos ? text : text.substr(bracket + 2);
    return false;
  }

 private:
  // Places a value where the next one belongs; containers on the open stack stay put, because
  // only the innermost open container ever grows.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;
  std::deque<Json> scrap_;
  Json* slot_ = nullptr;
  std::string error_;
  std::size_t error_position_ = 0;
};

// "line L, column C" of a byte offset, counting lines by line feeds and columns in bytes.
std::string position_text(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1);
  return "line " + std::to_string(line) + ", column " + std::to_string(column + 1);
}

}  // namespace

Result<Json> parse_document(std::string_view text) {
  // The library skips a leading byte-order mark; a stored document with one is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return make_error("expected value at line 1 column 1");
  }
  // The library takes a NUL byte for the end of the text, and would accept a document cut
  // there. What comes before it is parsed, so that an earlier error is reported first.
  const std::size_t nul = text.find('\0');
  DocumentBuilder builder;
  const bool parsed =
      Json::sax_parse(text.substr(0, nul), &builder, nlohmann::json::input_format_t::json,
                      /*strict=*/true, /*ignore_comments=*/false);
  // The library counts the position of an error one past the byte it stopped at.
  if (!parsed && (nul == std::string_view::npos || builder.error_position() <= nul)) {
    return make_error(builder.error());
  }
  if (nul != std::string_view::npos) {
    return make_error("unexpected NUL byte at " + position_text(text, nul));
  }
  return builder.take_root();
}

bool is_repeated(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == kRepeatedKeySubtype;
}

}  // namespace varnek::json
