// The record reader: the profile as read from its own file and the pack description as the page
// sends it. A record that was read writes out and reads back as itself, and the value tree and the
// document agree on a text without repeated keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/profile.h"
#include "check.h"
#include "core/json/record.h"
#include "install/pack_manifest.h"

using zl::fuzz::check;

namespace {

template <class R>
std::string written(const zl::RecordDef<R>& def, const R& record) {
  return zl::write_json(zl::record_to_json(def, record));
}

template <class R>
void check_round_trip(const zl::RecordDef<R>& def, const R& record) {
  const std::string text = written(def, record);
  const auto again = zl::read_own_record(def, text);
  check(again.has_value() && written(def, *again) == text, "a record written out reads back as itself");
}

// The value tree and the document of one text give the same record, or both fail.
template <class R>
void check_readers_agree(const zl::RecordDef<R>& def, const zl::Json& tree, const zl::OrderedJson& doc) {
  const auto from_tree = zl::read_record(def, tree);
  const auto from_doc = zl::read_record(def, doc);
  check(from_tree.ok() == from_doc.ok(), "value tree and document give a record alike");
  if (!from_tree.ok()) return;
  check(written(def, *from_tree) == written(def, *from_doc), "value tree and document give the same record");
  check_round_trip(def, *from_tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto& profile_def = zl::launcher_profile_def();
  const auto own = zl::read_own_record(profile_def, text);
  if (own) check_round_trip(profile_def, *own);

  const auto tree = zl::parse_json(text);
  const auto doc = zl::parse_json_document(text);
  if (!tree.ok() || !doc.ok()) {
    check(!own, "a text the reader refuses gives no profile");
    return 0;
  }
  const bool repeated = zl::has_repeated_keys(*doc);
  if (repeated) {
    check(!own, "a text with a repeated key gives no profile");
    // A repeated key can be read from the document but is lost in the value tree: read each alone.
    (void)zl::read_record(zl::pack_manifest_def(), *doc);
    const auto manifest = zl::read_record(zl::pack_manifest_def(), *tree);
    if (manifest.ok()) check_round_trip(zl::pack_manifest_def(), *manifest);
    return 0;
  }
  check(own.has_value() == zl::read_record(profile_def, *tree).ok(), "own file and value tree agree on the profile");
  check_readers_agree(profile_def, *tree, *doc);
  check_readers_agree(zl::pack_manifest_def(), *tree, *doc);
  return 0;
}
