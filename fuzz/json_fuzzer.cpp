// The JSON reader: both readers agree on every input, and what the writers make of a value reads
// back as the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/json/json.h"

using zl::fuzz::check;

// Whatever the bytes are, the two readers have to give the same verdict; texts that both refuse
// end early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tree = zl::parse_json(text);
  const auto doc = zl::parse_json_document(text);
  check(tree.ok() == doc.ok(), "value tree and document readers accept the same texts");
  if (!tree.ok()) {
    // The check above makes both results failures here, so both errors can be read.
    check(tree.error() == doc.error(), "value tree and document readers fail with the same text");
    return 0;
  }
  // Equality is tested on values: the compact and the indented text differ, but each has to give
  // back `tree`.
  for (const std::string& written : {zl::write_json(*tree), zl::write_json_pretty(*tree)}) {
    const auto again = zl::parse_json(written);
    check(again.ok() && *again == *tree, "a written value tree reads back as the same value");
  }
  // The document is compared through its compact text, which shows a changed member order or a
  // lost repeat of a key.
  const std::string written = zl::write_json(*doc);
  const auto again = zl::parse_json_document(written);
  check(again.ok() && zl::write_json(*again) == written, "a written document reads back unchanged");
  check(zl::has_repeated_keys(*again) == zl::has_repeated_keys(*doc), "a written document keeps its repeated keys");
  const auto pretty = zl::parse_json_document(zl::write_json_pretty(*doc));
  check(pretty.ok() && zl::write_json(*pretty) == written, "a pretty document reads back as the compact one");
  return 0;
}
