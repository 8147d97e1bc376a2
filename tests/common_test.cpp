// The JSON helpers: typed reading with its error texts, strict document parsing, the writer and
// its number and string forms, base64; the shared slot that threads wait on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <random>
#include <stop_token>
#include <string>
#include <thread>

#include "common/base64.h"
#include "common/json_document.h"
#include "common/json_read.h"
#include "common/json_write.h"
#include "common/shared_slot.h"
#include "test_support.h"

namespace varnek::json {
namespace {

Json parse(std::string_view text) {
  return Json::parse(text);
}

struct ReadCase {
  const char* json;
  std::string expected;  // the value as text, or the error text
};

template <class T>
std::string outcome(const Result<T>& result) {
  if (!result) return "error: " + result.error();
  if constexpr (std::is_same_v<T, std::string>) {
    return *result;
  } else if constexpr (std::is_same_v<T, double>) {
    return format_f64(*result);
  } else {
    return std::to_string(*result);
  }
}

TEST(JsonRead, U16AcceptsOnlyIntegersInRange) {
  const ReadCase cases[] = {
      {"0", "0"},
      {"8881", "8881"},
      {"65535", "65535"},
      {"65536", "error: invalid value: integer `65536`, expected u16"},
      {"70000", "error: invalid value: integer `70000`, expected u16"},
      {"-1", "error: invalid value: integer `-1`, expected u16"},
      {"8881.5", "error: invalid type: floating point `8881.5`, expected u16"},
      {"100.0", "error: invalid type: floating point `100.0`, expected u16"},
      {"1e2", "error: invalid type: floating point `100.0`, expected u16"},
      {R"("8881")", R"(error: invalid type: string "8881", expected u16)"},
      {"null", "error: invalid type: null, expected u16"},
      {"true", "error: invalid type: boolean `true`, expected u16"},
      {"[1]", "error: invalid type: sequence, expected u16"},
      {R"({"a":1})", "error: invalid type: map, expected u16"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_u16(parse(c.json))), c.expected) << c.json;
}

TEST(JsonRead, U64CoversTheWholeRangeAndNothingMore) {
  const ReadCase cases[] = {
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616",
       "error: invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"-9223372036854775808",
       "error: invalid value: integer `-9223372036854775808`, expected u64"},
      {"0.5", "error: invalid type: floating point `0.5`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_u64(parse(c.json))), c.expected) << c.json;
  // Values built in code rather than parsed carry positive numbers as signed integers.
  EXPECT_EQ(outcome(read_u16(Json(42))), "42");
  EXPECT_EQ(outcome(read_u16(Json(-2))), "error: invalid value: integer `-2`, expected u16");
}

TEST(JsonRead, OtherScalarsAndTheirErrors) {
  EXPECT_EQ(outcome(read_f64(parse("5"))), "5.0");
  EXPECT_EQ(outcome(read_f64(parse("-3"))), "-3.0");
  EXPECT_EQ(outcome(read_f64(parse("0.35"))), "0.35");
  EXPECT_EQ(outcome(read_f64(parse(R"("1")"))), R"(error: invalid type: string "1", expected f64)");
  EXPECT_EQ(outcome(read_string(parse(R"("a\"b")"))), "a\"b");
  EXPECT_EQ(outcome(read_string(parse("null"))), "error: invalid type: null, expected a string");
  EXPECT_EQ(outcome(read_string(parse("12"))),
            "error: invalid type: integer `12`, expected a string");
  EXPECT_EQ(outcome(read_bool(parse("false"))), "0");
  EXPECT_EQ(outcome(read_bool(parse("0"))), "error: invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(outcome(read_bool(parse(R"("true")"))),
            R"(error: invalid type: string "true", expected a boolean)");
}

TEST(JsonRead, DescribeQuotesTextsTheWayErrorsShowThem) {
  EXPECT_EQ(describe(parse(R"("say \"hi\"\n\\")")), R"(string "say \"hi\"\n\\")");
  EXPECT_EQ(describe(parse(R"("\u0001")")), R"(string "\u{1}")");
  EXPECT_EQ(describe(parse(R"("Zürich")")), "string \"Zürich\"");
  EXPECT_EQ(describe(parse("false")), "boolean `false`");
  EXPECT_EQ(describe(parse("-1.5e300")), "floating point `-1.5e300`");
  EXPECT_EQ(unknown_variant("FTP", {"local", "ftp", "ftps", "sftp"}),
            "unknown variant `FTP`, expected one of `local`, `ftp`, `ftps`, `sftp`");
}

TEST(JsonRead, NullableReadsNullAsAbsent) {
  auto absent = read_nullable(parse("null"), read_u16);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  auto present = read_nullable(parse("7"), read_u16);
  ASSERT_TRUE(present);
  EXPECT_EQ(present->value(), 7);
  auto wrong = read_nullable(parse("-7"), read_u16);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid value: integer `-7`, expected u16");
}

TEST(JsonDocument, AcceptsOneValueInTheFourWhiteSpaces) {
  for (const char* text : {"{}", " \t\r\n{}\n\n ", "[1,2]", "\"x\"", "0", "null"}) {
    EXPECT_TRUE(parse_document(text)) << text;
  }
  auto document = parse_document(R"({"n":18446744073709551615,"m":-1,"f":1.0})");
  ASSERT_TRUE(document);
  EXPECT_TRUE((*document)["n"].is_number_unsigned());
  EXPECT_TRUE((*document)["m"].is_number_integer());
  EXPECT_TRUE((*document)["f"].is_number_float());
}

TEST(JsonDocument, RejectsWhatAStoredDocumentMustNotHold) {
  const std::string rejected[] = {
      "\xEF\xBB\xBF{}",            // byte-order mark
      "{} x",                      // text after the value
      "{}{}",                      // a second value
      "\f{}",                      // form feed is not white space here
      "\v{}",                      //
      "{\"a\":1 /* c */}",         // comments
      "",                          // nothing
      "{\"a\":\"\xC3\x28\"}",      // ill-formed UTF-8
      "{\"a\":\"\xED\xA0\x80\"}",  // an encoded surrogate
      "{\"a\":\"\\udc00\"}",       // a lone surrogate escape
      "{\"a\":1e400}",             // a number beyond a double
      "[1,]",
  };
  for (const std::string& text : rejected) EXPECT_FALSE(parse_document(text)) << text;
}

// The library would take a NUL byte for the end of the text and accept what came before.
TEST(JsonDocument, NulByteIsAnErrorWhereItStands) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"{\"opacity\":0.5}\0{\"opacity\":0.9}"s, "unexpected NUL byte at line 1, column 16"},
      {"{}\n\0"s, "unexpected NUL byte at line 2, column 1"},
      {"{\"a\":\n  1\0}"s, "unexpected NUL byte at line 2, column 4"},
      {"\0"s, "unexpected NUL byte at line 1, column 1"},
      {"{\"a\":\"x\0y\"}"s, "unexpected NUL byte at line 1, column 8"},
  };
  for (const auto& [text, error] : cases) {
    auto document = parse_document(text);
    ASSERT_FALSE(document) << error;
    EXPECT_EQ(document.error(), error);
  }
  // An error before the NUL byte is the one reported.
  auto earlier = parse_document("{x}\0"s);
  ASSERT_FALSE(earlier);
  EXPECT_TRUE(earlier.error().starts_with("parse error at line 1, column 2")) << earlier.error();
}

// A repeated key is the business of the record that reads it: the document marks it, at any
// depth, and only there.
TEST(JsonDocument, RepeatedKeyIsMarkedAtAnyDepth) {
  auto document = parse_document(
      R"({"a":1,"a":2,"b":{"c":1,"c":{"d":0,"d":0},"c":3},"e":[{"k":null,"k":[1]}],"f":{"g":1}})");
  ASSERT_TRUE(document) << document.error();
  EXPECT_TRUE(is_repeated((*document)["a"]));
  EXPECT_TRUE(is_repeated((*document)["b"]["c"]));
  EXPECT_TRUE(is_repeated((*document)["e"][0]["k"]));
  EXPECT_FALSE(is_repeated((*document)["f"]));
  EXPECT_FALSE(is_repeated((*document)["f"]["g"]));
  EXPECT_EQ((*document)["b"].size(), 1u);
  // The same key in sibling objects is no repetition.
  auto siblings = parse_document(R"([{"a":1},{"a":2},{"b":{"a":3}}])");
  ASSERT_TRUE(siblings);
  EXPECT_EQ(siblings->dump(), R"([{"a":1},{"a":2},{"b":{"a":3}}])");
}

TEST(JsonWrite, F64TakesTheShortestFormWithAFractionOrAnExponent) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},
      {5.0, "5.0"},
      {0.35, "0.35"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {0.30000000000000004, "0.30000000000000004"},
      {123456789.0, "123456789.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_f64(value), text);
}

TEST(JsonWrite, F64ReadsBackToTheSameValue) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = format_f64(value);
    ASSERT_TRUE(text.find_first_of(".e") != std::string::npos) << text;
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    ASSERT_EQ(Json::parse(text).get<double>(), value) << text;
  }
}

TEST(JsonWrite, StringsEscapeOnlyQuoteBackslashAndControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/", "\"\x7f/\""},
      {"Zürich ✓ 🙂", "\"Zürich ✓ 🙂\""},
      // Not UTF-8: a stray continuation byte, a cut sequence, an overlong form, a surrogate.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xE2\x9C", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [value, text] : cases) {
    std::string out;
    append_string(out, value);
    EXPECT_EQ(out, text);
    EXPECT_TRUE(parse_document(out)) << out;
  }
}

void write_sample(JsonWriter& w) {
  w.begin_object();
  w.key("a").integer(-1);
  w.key("b").begin_array().unsigned_integer(1).number(2.5).null().end_array();
  w.key("c").begin_object().end_object();
  w.key("d").begin_array().end_array();
  w.key("e").begin_array().begin_object().key("x").boolean(true).end_object().end_array();
  w.key("f").raw("340282366920938463463374607431768211455");
  w.end_object();
}

// Plain stretches are skipped and copied many bytes at a time, a short string as its first and
// last bytes: at every length, whatever needs escaping or replacing is found at every place.
TEST(JsonWrite, StringsEscapeAtEveryPlaceOfEveryLength) {
  const std::pair<std::string, std::string> odd[] = {
      {"", ""},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\n", "\\n"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},
      {"\x7f", "\x7f"},
      {"é", "é"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string plain;
    for (std::size_t i = 0; i < length; ++i) plain += static_cast<char>('a' + i % 26);
    for (const auto& [value, text] : odd) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string input = plain.substr(0, at) + value + plain.substr(at);
        const std::string expected = "\"" + plain.substr(0, at) + text + plain.substr(at) + "\"";
        std::string out;
        append_string(out, input);
        EXPECT_EQ(out, expected) << "length " << length << " at " << at;
        EXPECT_EQ(JsonWriter().string(input).text(), expected)
            << "length " << length << " at " << at;
      }
    }
  }
}

TEST(JsonWrite, CompactAndIndentedLayouts) {
  JsonWriter compact;
  write_sample(compact);
  EXPECT_EQ(compact.text(), R"({"a":-1,"b":[1,2.5,null],"c":{},"d":[],"e":[{"x":true}],)"
                            R"("f":340282366920938463463374607431768211455})");

  JsonWriter indented(JsonWriter::Style::Indented);
  write_sample(indented);
  EXPECT_EQ(indented.text(), R"({
  "a": -1,
  "b": [
    1,
    2.5,
    null
  ],
  "c": {},
  "d": [],
  "e": [
    {
      "x": true
    }
  ],
  "f": 340282366920938463463374607431768211455
})");

  JsonWriter scalar;
  scalar.string("only");
  EXPECT_EQ(scalar.take(), R"("only")");
}

// Deeper than the indentation written in one piece: every line still gets two blanks a level.
TEST(JsonWrite, IndentsDeepNestingByLevel) {
  constexpr int kDepth = 70;
  JsonWriter w(JsonWriter::Style::Indented);
  for (int i = 0; i < kDepth; ++i) w.begin_array();
  w.integer(1).integer(2);
  for (int i = 0; i < kDepth; ++i) w.end_array();
  std::string expected;
  for (int i = 0; i < kDepth; ++i) expected += std::string(2 * i, ' ') + "[\n";
  expected += std::string(2 * kDepth, ' ') + "1,\n" + std::string(2 * kDepth, ' ') + "2";
  for (int i = kDepth - 1; i >= 0; --i) expected += "\n" + std::string(2 * i, ' ') + "]";
  EXPECT_EQ(w.text(), expected);
}

TEST(JsonWrite, ParsedValuesKeepTheirNumberKinds) {
  JsonWriter w;
  w.value(parse(R"({"z":[1,-2,3.0,1e300,"s",null,false],"a":{}})"));
  EXPECT_EQ(w.text(), R"({"a":{},"z":[1,-2,3.0,1e300,"s",null,false]})");
}

TEST(Base64, RoundTripsAndRejectsNonCanonicalText) {
  const std::pair<std::string, std::string> known[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\xfe", 3), "/wD+"},
  };
  for (const auto& [bytes, text] : known) {
    std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
    EXPECT_EQ(base64_encode(raw), text);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, raw);
  }
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zm 9", "Zm9v\n", "=Zm9", "Zm-v"}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace varnek::json

namespace varnek {
namespace {

using namespace std::chrono_literals;

// A waiter that counts its looks at the value: the slot lets it look once at the start and once
// after each notify_all, however long it waits in between, so that a slot that looked on a timer
// is seen looking while nothing is told. A stop ends a wait that the value never satisfies.
TEST(SharedSlot, AWaiterLooksOnlyAtTheStartAndWhenToldAndEndsAtTheStop) {
  SharedSlot<int> slot;
  std::atomic<int> looks{0};
  std::stop_source stop;
  auto start_waiter = [&](int wanted) {
    return std::async(std::launch::async, [&, wanted] {
      return slot.wait_until(
          [&](int value) {
            ++looks;
            return value == wanted;
          },
          stop.get_token());
    });
  };

  std::future<bool> waiting = start_waiter(2);
  ASSERT_TRUE(testing_support::eventually([&] { return looks == 1; }));
  std::this_thread::sleep_for(1500ms);  // longer than a timer of a second
  EXPECT_EQ(looks, 1);
  *slot.lock() = 1;
  slot.notify_all();
  ASSERT_TRUE(testing_support::eventually([&] { return looks == 2; }));
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  *slot.lock() = 2;
  slot.notify_all();
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(looks, 3);

  std::future<bool> stopped = start_waiter(3);
  ASSERT_TRUE(testing_support::eventually([&] { return looks == 4; }));
  stop.request_stop();
  EXPECT_FALSE(stopped.get());
}

}  // namespace
}  // namespace varnek
