#pragma once
// A version file read once into plain values: what the launch's steps take from it. Reading never
// fails: a part of a kind that no step can use is dropped here, as the steps would skip it, and a
// part that a step requires (the asset index's id, a main class) is left absent for that step to
// refuse at its own moment, after whatever it has done before.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"

namespace zl {

// A file that a library entry names: its jar (`downloads.artifact`) or a legacy native archive
// (an object of `downloads.classifiers`).
struct FileReference {
  std::optional<std::string> path{};
  std::optional<std::string> url{};
  std::optional<std::string> sha1{};
  std::optional<std::uint64_t> size{};  // absent unless a whole number that is not negative
  bool operator==(const FileReference&) const = default;
};

// One element of a `rules` list; an element that is no object reads as an empty rule.
struct VersionRule {
  std::optional<std::string> action{};
  bool features = false;                 // the rule holds `features`, whatever its value
  std::optional<std::string> os_name{};  // `os.name`
  std::optional<std::string> os_arch{};  // `os.arch`
  bool operator==(const VersionRule&) const = default;
};

// None when the entry has no `rules` list (absent, or a value of another kind).
using VersionRules = std::optional<std::vector<VersionRule>>;

// A library's `name` as written, "group:artifact:version[:classifier]", and its parts split at
// every ":" (fewer or more than four when the name has them).
struct MavenName {
  std::string text{};
  std::vector<std::string> parts{};
  bool operator==(const MavenName&) const = default;
};

// An element of `libraries`; one of another kind than an object reads as an entry with nothing in it.
struct LibraryEntry {
  std::optional<MavenName> name{};
  VersionRules rules{};
  std::optional<FileReference> artifact{};             // `downloads.artifact`
  std::map<std::string, FileReference> classifiers{};  // `downloads.classifiers`
  std::optional<std::string> url{};                    // the base address of the library's repository
  // The jar's digest and length beside the name, where some repositories' profiles put them.
  std::optional<std::string> sha1{};
  std::optional<std::uint64_t> size{};
  std::map<std::string, std::string> natives{};  // operating system to classifier key
  std::vector<std::string> extract_exclude{};    // `extract.exclude`
  bool operator==(const LibraryEntry&) const = default;
};

// An element of `arguments.jvm` or `arguments.game`: a text reads as an entry without rules whose
// value is that text; an object's `value` is its text, or the texts of its list.
struct ArgumentEntry {
  VersionRules rules{};
  std::vector<std::string> value{};
  bool operator==(const ArgumentEntry&) const = default;
};

struct VersionArguments {
  std::vector<ArgumentEntry> jvm{};
  std::vector<ArgumentEntry> game{};
  bool operator==(const VersionArguments&) const = default;
};

// `assetIndex`; a value of another kind than an object reads as one with nothing in it.
struct AssetIndexReference {
  std::optional<std::string> id{};
  std::optional<std::string> url{};
  std::optional<std::string> sha1{};
  std::optional<std::uint64_t> size{};
  bool operator==(const AssetIndexReference&) const = default;
};

struct VersionDocument {
  std::optional<std::string> inherits_from{};
  std::optional<std::string> main_class{};
  std::vector<LibraryEntry> libraries{};  // every element, whatever its kind: each one is counted
  VersionArguments arguments{};
  std::optional<std::string> minecraft_arguments{};
  std::optional<AssetIndexReference> asset_index{};
  bool operator==(const VersionDocument&) const = default;
};

// A member of another kind than its step reads (a number for a text, a text for a list) reads as
// absent, and so does everything inside it; a document that is no object reads as an empty one.
// The elements of `libraries` and of a `rules` list, and `assetIndex`, are kept whatever their
// kind, since their steps count them or tell them from absent ones.
VersionDocument read_version_document(const Json& document);

}  // namespace zl
