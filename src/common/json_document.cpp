#include "common/json_document.h"

#include <string>
#include <utility>
#include <vector>

namespace varnek::json {

namespace {

// Builds the value like the library's own parser, but stops at the first repeated key, which
// the library would silently let overwrite the earlier one.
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
    if (object.contains(name)) {
      error_ = duplicate_field(name);
      return false;
    }
    slot_ = &object[name];
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& failure) override {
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
  Json* slot_ = nullptr;
  std::string error_;
};

}  // namespace

Result<Json> parse_document(std::string_view text) {
  // The library skips a leading byte-order mark; a stored document with one is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return make_error("expected value at line 1 column 1");
  }
  DocumentBuilder builder;
  const bool parsed = Json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed) return make_error(builder.error());
  return builder.take_root();
}

}  // namespace varnek::json
