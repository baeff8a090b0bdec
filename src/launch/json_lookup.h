#pragma once
// Look-ups in downloaded documents that never throw: a missing key, or a value of another kind
// than the one asked for, reads as absent.
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace zl::launch_json {

inline const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

inline const std::string* text_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m != nullptr && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

}  // namespace zl::launch_json
