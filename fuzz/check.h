#pragma once
// A broken property aborts with its text, so libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

namespace zl::fuzz {

inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace zl::fuzz
