#pragma once
// The built-in trust list: Mozilla's root certificates, one PEM text each, compiled in at build time.
#include <cstddef>

namespace zl {

extern const char* const kRootCertificatesPem[];
extern const std::size_t kRootCertificatesPemCount;

}  // namespace zl
