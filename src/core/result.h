#pragma once
// A value or one human-readable text: the single error channel of the program.
#include <string>
#include <utility>
#include <variant>

namespace zl {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // NOLINTNEXTLINE(google-explicit-constructor): `return value;` makes the Result
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // NOLINTNEXTLINE(google-explicit-constructor): `return fail(...);` makes the Result
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  Failure failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): `return fail(...);` makes the Result
  Result(Failure f) : failed_(true), text_(std::move(f.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return text_; }
  Failure failure() const { return Failure{text_}; }

 private:
  bool failed_ = false;
  std::string text_;
};

}  // namespace zl

// Early return of a failure: ZL_TRY(auto x, expr) binds the value, ZL_TRY_VOID(expr) checks a Result<void>.
#define ZL_CONCAT_INNER(a, b) a##b
#define ZL_CONCAT(a, b) ZL_CONCAT_INNER(a, b)
// `tmp` and `decl` are a name and a declaration: they cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZL_TRY_IMPL(tmp, decl, expr)   \
  auto tmp = (expr);                   \
  if (!tmp.ok()) return tmp.failure(); \
  decl = std::move(tmp).value()
#define ZL_TRY(decl, expr) ZL_TRY_IMPL(ZL_CONCAT(zl_try_, __LINE__), decl, expr)
// NOLINTEND(bugprone-macro-parentheses)
#define ZL_TRY_VOID(expr)                                \
  do {                                                   \
    auto zl_try_void = (expr);                           \
    if (!zl_try_void.ok()) return zl_try_void.failure(); \
  } while (0)
