/*
 * Finds values in a JSON tree by key or by pointer and returns them only if they have the wanted
 * type. The typed look-ups build on value_at and value_at_pointer, passing a null pointer on as
 * absent. Returned pointers lead into the caller's tree, so they hold only while it lives and is
 * not changed.
 */
#include "core/json/lookup.h"

#include "core/decimal.h"

namespace zl {
namespace {

// One reference token of a pointer with its escapes undone; none for "~" followed by anything
// but "0" or "1".
std::optional<std::string> unescape_token(std::string_view token) {
  // Decoding in a single pass matters: "~01" gives "~1", whereas replacing "~0" first and "~1"
  // afterwards would give "/".
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '~') {
      out += token[i];
      continue;
    }
    if (i + 1 == token.size() || (token[i + 1] != '0' && token[i + 1] != '1')) return std::nullopt;
    out += token[i + 1] == '0' ? '~' : '/';
    ++i;
  }
  return out;
}

// `v` must be an array. "0" is an index but "01" is not, and the bound is checked because
// operator[] on a const array does not check it.
const Json* element_at(const Json& v, std::string_view token) {
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return nullptr;
  const auto index = parse_u64_digits(token);
  if (!index || *index >= v.size()) return nullptr;
  return &v[static_cast<std::size_t>(*index)];
}

std::optional<std::string> text_of(const Json* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

const Json* value_at(const Json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

const Json* value_at_pointer(const Json& v, std::string_view pointer) {
  if (pointer.empty()) return &v;
  if (pointer[0] != '/') return nullptr;
  const Json* at = &v;
  pointer.remove_prefix(1);
  // "/a/" has two tokens, "a" and an empty one, which names the key "". A token applied to a
  // string or number gives null and ends the walk.
  while (at != nullptr) {
    const std::size_t slash = pointer.find('/');
    const auto token = unescape_token(pointer.substr(0, slash));
    if (!token) return nullptr;
    at = at->is_array() ? element_at(*at, *token) : value_at(*at, *token);
    if (slash == std::string_view::npos) break;
    pointer.remove_prefix(slash + 1);
  }
  return at;
}

std::optional<std::string> text_at(const Json& v, std::string_view key) { return text_of(value_at(v, key)); }

std::optional<std::string> text_at_pointer(const Json& v, std::string_view pointer) {
  return text_of(value_at_pointer(v, pointer));
}

std::optional<std::uint64_t> u64_at(const Json& v, std::string_view key) {
  const Json* found = value_at(v, key);
  if (found == nullptr) return std::nullopt;
  if (found->is_number_unsigned() || (found->is_number_integer() && found->get<std::int64_t>() >= 0)) {
    return found->get<std::uint64_t>();
  }
  return std::nullopt;
}

const Json* list_at(const Json& v, std::string_view key) {
  const Json* found = value_at(v, key);
  return found != nullptr && found->is_array() ? found : nullptr;
}

const Json* object_at(const Json& v, std::string_view key) {
  const Json* found = value_at(v, key);
  return found != nullptr && found->is_object() ? found : nullptr;
}

}  // namespace zl
