// The form reader: the fields read from any body, written out as a body, read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accounts/form.h"
#include "check.h"

using zl::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const zl::FormFields fields = zl::parse_form(body);
  check(zl::parse_form(zl::form_encode(fields)) == fields, "written fields read back unchanged");
  return 0;
}
