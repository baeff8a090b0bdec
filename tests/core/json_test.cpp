/*
 * Pins down what the JSON layer accepts, how it words its refusals and the exact text it writes.
 * Literals go through the parsers and come back as a result that holds either a value or an error
 * message, and the writers' output is compared character for character. A change in wording, key
 * order or number layout therefore fails here, even when the new output is still valid JSON.
 */
#include "core/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zl {
namespace {

TEST(JsonParse, ErrorsSayWhatAndWhere) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1} x", "trailing characters at line 1 column 9"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"x", "expected value at line 1 column 1"},
      {"\n\n  tru", "EOF while parsing a value at line 3 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\"a\":[1,2}", "expected `,` or `]` at line 1 column 10"},
  };
  for (const auto& c : cases) {
    auto r = parse_json(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(JsonParse, NumbersKeepTheirKind) {
  auto v =
      parse_json(R"([8000, 8000.0, 8e3, -1, -0, 18446744073709551615, 18446744073709551616, -9223372036854775808])");
  ASSERT_TRUE(v.ok()) << v.error();
  // A fraction or exponent makes a number a float even when its value is whole, so 8000 and 8000.0
  // stay distinct.
  EXPECT_TRUE((*v)[0].is_number_unsigned());
  EXPECT_TRUE((*v)[1].is_number_float());
  EXPECT_TRUE((*v)[2].is_number_float());
  EXPECT_TRUE((*v)[3].is_number_integer());
  EXPECT_TRUE((*v)[4].is_number_float());  // negative zero
  // 18446744073709551615 is 2^64 - 1, the last value that fits an unsigned 64-bit integer; one
  // more falls over to float.
  EXPECT_EQ((*v)[5].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE((*v)[6].is_number_float());  // beyond 64 bits
  EXPECT_EQ((*v)[7].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
}

TEST(JsonParse, ValueTreesSortKeysAndDocumentsKeepRepeats) {
  auto tree = parse_json(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(tree.ok());
  // The later b replaces the earlier one, so 1 is lost and 3 is written, after a.
  EXPECT_EQ(write_json(*tree), R"({"a":2,"b":3})");

  auto doc = parse_json_document(R"({"b":1,"a":{"x":1,"x":2}})");
  ASSERT_TRUE(doc.ok());
  // The repeat sits in the nested object, so the check has to descend below the root.
  EXPECT_TRUE(has_repeated_keys(*doc));
  EXPECT_EQ(write_json(*doc), R"({"b":1,"a":{"x":1,"x":2}})");
  // The two b keys belong to different objects, and repeats count only within one object.
  EXPECT_FALSE(has_repeated_keys(*parse_json_document(R"({"b":1,"a":{"b":1}})")));
}

TEST(JsonWrite, EscapingAndLayout) {
  Json v = Json::object();
  v["text"] = std::string("q\" b\\ s/ \x01\x1f\x7f \n\t é");
  v["list"] = Json::array({1, Json::array(), Json::object()});
  v["n"] = nullptr;
  // Control characters below 0x20 are escaped, in short form where shown for newline and tab,
  // while 0x7f, the slash and the non-ASCII letter pass through unchanged.
  EXPECT_EQ(write_json(v), "{\"list\":[1,[],{}],\"n\":null,\"text\":\"q\\\" b\\\\ s/ \\u0001\\u001f\x7f \\n\\t é\"}");
  // Empty containers stay closed on one line even in the indented layout.
  EXPECT_EQ(write_json_pretty(v),
            "{\n  \"list\": [\n    1,\n    [],\n    {}\n  ],\n  \"n\": null,\n  \"text\": \"q\\\" b\\\\ s/ "
            "\\u0001\\u001f\x7f \\n\\t é\"\n}");
}

TEST(JsonWrite, FloatsInShortestRoundTripForm) {
  const struct {
    float value;
    const char* text;
  } f32[] = {{26.5F, "26.5"},
             {100.0F, "100.0"},
             {0.0F, "0.0"},
             {0.1F, "0.1"},
             {59.5F, "59.5"},
             {1e30F, "1e30"},
             {1.5e-7F, "1.5e-7"},
             {123456.7F, "123456.7"},
             {0.25F, "0.25"},
             {1e-5F, "0.00001"},
             {3.4028235e38F, "3.4028235e38"}};
  for (const auto& c : f32) EXPECT_EQ(format_f32(c.value), c.text);
  EXPECT_EQ(format_f64(0.1), "0.1");
  EXPECT_EQ(format_f64(8000.0), "8000.0");
  EXPECT_EQ(format_f64(1e300), "1e300");
  EXPECT_EQ(format_f64(-1.5), "-1.5");
  // JSON has no notation for NaN or infinity, so both become null, just like an absent value.
  EXPECT_EQ(json_f32(std::nullopt), "null");
  EXPECT_EQ(json_f32(std::nanf("")), "null");
  EXPECT_EQ(json_f32(std::numeric_limits<float>::infinity()), "null");
  // What is written reads back as the same 32-bit value.
  for (float f : {0.1F, 1.0F / 3.0F, 42.6F, 99.99999F}) {
    EXPECT_EQ(std::stof(format_f32(f)), f);
  }
}

}  // namespace
}  // namespace zl
