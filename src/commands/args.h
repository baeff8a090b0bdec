#pragma once
// A command's arguments as the shell hands them over, and their decoding with the shell's texts.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/json/json.h"
#include "core/json/record.h"
#include "core/result.h"

namespace zl {

struct RawBytes {
  std::string bytes;
};

// A JSON object of camelCase keys, or a raw bytes payload.
using InvokePayload = std::variant<Json, RawBytes>;

class Args {
 public:
  Args(std::string command, InvokePayload payload) : command_(std::move(command)), payload_(std::move(payload)) {}

  const std::string& command() const { return command_; }

  Result<std::string> text(const char* key) const;
  Result<std::uint64_t> u64(const char* key) const;
  Result<bool> boolean(const char* key) const;
  Result<Json> value(const char* key) const;

  template <class R>
  Result<R> record(const char* key, const RecordDef<R>& def) const {
    ZL_TRY(const Json* v, find(key));
    auto r = read_record(def, *v);
    if (!r.ok()) return invalid(key, r.error());
    return std::move(r).value();
  }

 private:
  Result<const Json*> find(const char* key) const;
  Failure invalid(const char* key, const std::string& reason) const;

  std::string command_;
  InvokePayload payload_;
};

}  // namespace zl
