#pragma once
// Reading plain records from JSON: an object of their keys (others skipped) or an array of their
// fields in declaration order. Failures carry the reader's description, for example
// "missing field `mode`" or "invalid length 7, expected struct LauncherProfile with 8 elements".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/result.h"
#include "core/text.h"

namespace zl {

// How a JSON value that was not what the reader wanted is described ("integer `5`", "map", ...).
std::string describe_unexpected(const Json& v);
std::string describe_unexpected(const OrderedJson& v);

// Typed readers of one value; failures are the reader's descriptions.
template <class J>
Result<std::string> read_text(const J& v);
template <class J>
Result<std::uint64_t> read_u64(const J& v);
template <class J>
Result<bool> read_bool(const J& v);

template <class R>
struct FieldDef {
  const char* key;
  const char* alias;  // a second key filling the same field, or nullptr
  std::variant<std::string R::*, std::optional<std::string> R::*, std::uint64_t R::*, std::optional<std::uint64_t> R::*>
      member;
  bool required() const { return member.index() == 0 || member.index() == 2; }
};

template <class R>
struct RecordDef {
  const char* name;
  std::vector<FieldDef<R>> fields;
};

namespace detail {

template <class R, class J>
Result<void> read_field(const FieldDef<R>& f, const J& v, R& out) {
  switch (f.member.index()) {
    case 0: {
      ZL_TRY(out.*std::get<0>(f.member), read_text(v));
      return {};
    }
    case 1: {
      if (v.is_null()) {
        out.*std::get<1>(f.member) = std::nullopt;
        return {};
      }
      ZL_TRY(out.*std::get<1>(f.member), read_text(v));
      return {};
    }
    case 2: {
      ZL_TRY(out.*std::get<2>(f.member), read_u64(v));
      return {};
    }
    default: {
      if (v.is_null()) {
        out.*std::get<3>(f.member) = std::nullopt;
        return {};
      }
      ZL_TRY(out.*std::get<3>(f.member), read_u64(v));
      return {};
    }
  }
}

}  // namespace detail

// Reads a record. Objects are visited in their own key order (byte order for value trees, document
// order for documents); a field given twice (through its alias, or a repeated key in a document)
// fails as a duplicate; a missing required field is reported only after every present key was read.
template <class R, class J>
Result<R> read_record(const RecordDef<R>& def, const J& v) {
  R out{};
  const std::size_t n = def.fields.size();
  if (v.is_array()) {
    std::size_t i = 0;
    for (const auto& item : v) {
      if (i == n) {
        return fail("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
      }
      ZL_TRY_VOID(detail::read_field(def.fields[i], item, out));
      ++i;
    }
    if (i < n) {
      return fail("invalid length " + std::to_string(i) + ", expected struct " + def.name + " with " +
                  std::to_string(n) + " elements");
    }
    return out;
  }
  if (!v.is_object()) {
    return fail("invalid type: " + describe_unexpected(v) + ", expected struct " + def.name);
  }
  std::vector<bool> seen(n, false);
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    for (std::size_t i = 0; i < n; ++i) {
      const auto& f = def.fields[i];
      if (key != f.key && (f.alias == nullptr || key != f.alias)) continue;
      if (seen[i]) return fail(std::string("duplicate field `") + f.key + "`");
      seen[i] = true;
      ZL_TRY_VOID(detail::read_field(f, it.value(), out));
      break;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i] && def.fields[i].required()) return fail(std::string("missing field `") + def.fields[i].key + "`");
  }
  return out;
}

}  // namespace zl

namespace zl {

// A record as a JSON object with its keys in declaration order, absent fields as null.
template <class R>
OrderedJson record_to_json(const RecordDef<R>& def, const R& r) {
  OrderedJson out = OrderedJson::object();
  for (const auto& f : def.fields) {
    switch (f.member.index()) {
      case 0:
        out[f.key] = r.*std::get<0>(f.member);
        break;
      case 1: {
        const auto& v = r.*std::get<1>(f.member);
        out[f.key] = v ? OrderedJson(*v) : OrderedJson(nullptr);
        break;
      }
      case 2:
        out[f.key] = r.*std::get<2>(f.member);
        break;
      default: {
        const auto& v = r.*std::get<3>(f.member);
        out[f.key] = v ? OrderedJson(*v) : OrderedJson(nullptr);
        break;
      }
    }
  }
  return out;
}

// Reads a record from one of the program's own files: the text must be valid UTF-8 JSON without
// repeated keys; every fault gives absent.
template <class R>
std::optional<R> read_own_record(const RecordDef<R>& def, std::string_view text) {
  auto doc = parse_json_document(text);
  if (!doc.ok() || has_repeated_keys(*doc)) return std::nullopt;
  auto rec = read_record(def, *doc);
  if (!rec.ok()) return std::nullopt;
  return std::move(rec).value();
}

// The same for the file at `path`: a file that cannot be read, or is not UTF-8, is absent too.
template <class R>
std::optional<R> read_own_record_file(const RecordDef<R>& def, const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text.ok() || !is_valid_utf8(*text)) return std::nullopt;
  return read_own_record(def, *text);
}

}  // namespace zl
