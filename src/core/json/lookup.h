#pragma once
// Typed look-ups in JSON value trees (version files, asset indexes, manifests). None throws: a
// missing key, a value of another type, or a container that is not an object reads as absent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace zl {

// The value at `key` of an object, of any type.
const Json* value_at(const Json& v, std::string_view key);
// The value that a JSON pointer ("/downloads/client/url"; "" is the whole value) names: "~1" reads
// as "/" and "~0" as "~"; an array takes a decimal index without leading zeros. A malformed pointer
// names nothing.
const Json* value_at_pointer(const Json& v, std::string_view pointer);

std::optional<std::string> text_at(const Json& v, std::string_view key);
std::optional<std::string> text_at_pointer(const Json& v, std::string_view pointer);
// A whole number that is not negative; a value built in code may hold one as a signed number.
std::optional<std::uint64_t> u64_at(const Json& v, std::string_view key);
const Json* list_at(const Json& v, std::string_view key);    // an array
const Json* object_at(const Json& v, std::string_view key);  // an object

}  // namespace zl
