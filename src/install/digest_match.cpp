/*
 * Compares two hash texts without regard to ASCII case, checking the lengths first so that one
 * index serves both: "AB12" matches "ab12".
 */
#include "install/digest_match.h"

namespace zl {
namespace {

char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool digest_matches(std::string_view expected, std::string_view actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (fold_ascii(expected[i]) != fold_ascii(actual[i])) return false;
  }
  return true;
}

}  // namespace zl
