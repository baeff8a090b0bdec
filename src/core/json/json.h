#pragma once
// core/json: the JSON reader and writers, plain records read from JSON, look-ups in value trees.
// JSON reading and writing with the program's conventions: value trees keep keys in byte order,
// documents read from text keep their order and repeated keys, writers escape as the files expect.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zl {

using Json = nlohmann::json;                 // value tree: keys sorted, a repeated key keeps its last value
using OrderedJson = nlohmann::ordered_json;  // a document as written: key order and repeated keys kept

// Parses exactly one JSON value, white space around it allowed. Failures read like
// "EOF while parsing a value at line 1 column 0" or "trailing characters at line 1 column 5".
Result<Json> parse_json(std::string_view text);
Result<OrderedJson> parse_json_document(std::string_view text);

// Whether any object in the document holds a key twice.
bool has_repeated_keys(const OrderedJson& doc);

// Compact form: no white space between tokens. Pretty form: two-space indentation, no final line break.
std::string write_json(const Json& value);
std::string write_json_pretty(const Json& value);
std::string write_json(const OrderedJson& value);
std::string write_json_pretty(const OrderedJson& value);

// A JSON string literal: quotation mark, reverse solidus and control characters escaped, the rest as is.
std::string json_quote(std::string_view text);

// Shortest decimal text that reads back as the same value, with ".0" on whole numbers
// ("26.5", "100.0", "1e30"); "null" for NaN and infinities.
std::string format_f32(float value);
std::string format_f64(double value);

// An optional 32-bit number as a JSON token: null when absent or not finite.
std::string json_f32(std::optional<float> value);

}  // namespace zl
