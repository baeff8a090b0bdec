/*
 * Reads a version file's JSON into plain structs, so later steps need not look at JSON again.
 * read_version_document goes through the top-level members and hands libraries, rules and
 * arguments to small readers, which share the typed look-ups. Nothing is judged here: rules are
 * recorded rather than applied, and missing parts stay absent.
 */
#include "launch/version_document.h"

#include <string_view>
#include <utility>

#include "core/json/lookup.h"

namespace zl {
namespace {

// Empty parts are kept, so positions stay meaningful: "a::c" gives "a", "" and "c", and an empty
// text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // At the last part `end` is npos, and substr cuts the oversized length down to what remains.
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::vector<std::string> texts_of(const Json& list) {
  std::vector<std::string> texts;
  for (const Json& item : list) {
    // Elements of another kind are dropped and the rest keep their order: ["a", 1, "b"] gives "a"
    // and "b".
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

FileReference read_file_reference(const Json& described) {
  return FileReference{.path = text_at(described, "path"),
                       .url = text_at(described, "url"),
                       .sha1 = text_at(described, "sha1"),
                       .size = u64_at(described, "size")};
}

// A version condition or any other key of `os` is not read: only the name and the architecture
// are compared.
VersionRule read_rule(const Json& rule) {
  const Json* os = value_at(rule, "os");
  return VersionRule{.action = text_at(rule, "action"),
                     .features = value_at(rule, "features") != nullptr,
                     .os_name = os == nullptr ? std::nullopt : text_at(*os, "name"),
                     .os_arch = os == nullptr ? std::nullopt : text_at(*os, "arch")};
}

VersionRules read_rules(const Json& entry) {
  const Json* rules = list_at(entry, "rules");
  // Absent and empty must stay distinct, because rules_allow accepts an entry without a list but
  // refuses one whose list is empty.
  if (rules == nullptr) return std::nullopt;
  std::vector<VersionRule> read;
  read.reserve(rules->size());
  for (const Json& rule : *rules) read.push_back(read_rule(rule));
  return read;
}

LibraryEntry read_library(const Json& entry) {
  LibraryEntry read;
  if (auto name = text_at(entry, "name")) {
    // The split has to come first, since the next line moves the text away.
    std::vector<std::string> parts = split(*name, ':');
    read.name = MavenName{std::move(*name), std::move(parts)};
  }
  read.rules = read_rules(entry);
  if (const Json* downloads = object_at(entry, "downloads")) {
    if (const Json* artifact = object_at(*downloads, "artifact")) read.artifact = read_file_reference(*artifact);
    if (const Json* classifiers = object_at(*downloads, "classifiers")) {
      // An archive of another kind than an object names no path, so it could never be fetched.
      for (const auto& item : classifiers->items()) {
        // An archive object is kept even without a path or url; the step that fetches it decides
        // whether it is usable.
        if (item.value().is_object()) read.classifiers.emplace(item.key(), read_file_reference(item.value()));
      }
    }
  }
  read.url = text_at(entry, "url");
  read.sha1 = text_at(entry, "sha1");
  read.size = u64_at(entry, "size");
  if (const Json* natives = object_at(entry, "natives")) {
    for (const auto& item : natives->items()) {
      // A key that is not text is dropped, so the entry then reads as having no archive for that
      // system.
      if (item.value().is_string()) read.natives.emplace(item.key(), item.value().get<std::string>());
    }
  }
  const Json* extract = object_at(entry, "extract");
  // Either level may be missing; the exclusion list then stays empty and nothing is held back from
  // unpacking.
  const Json* exclude = extract == nullptr ? nullptr : list_at(*extract, "exclude");
  if (exclude != nullptr) read.extract_exclude = texts_of(*exclude);
  return read;
}

// Texts and objects with members; an object's `value` of another kind contributes nothing.
std::vector<ArgumentEntry> read_argument_list(const Json* arguments, std::string_view kind) {
  std::vector<ArgumentEntry> read;
  const Json* list = arguments == nullptr ? nullptr : list_at(*arguments, kind);
  if (list == nullptr) return read;
  for (const Json& entry : *list) {
    if (entry.is_string()) {
      // A plain text carries no rules, which rules_allow takes as applying.
      read.push_back(ArgumentEntry{.rules = std::nullopt, .value = {entry.get<std::string>()}});
      continue;
    }
    // Numbers, lists and empty objects leave no entry behind.
    if (!entry.is_object() || entry.empty()) continue;
    // An object with members is kept even when it yields no value: {"rules": []} becomes an entry
    // with an empty value list.
    ArgumentEntry argument{.rules = read_rules(entry), .value = {}};
    if (const Json* value = value_at(entry, "value")) {
      if (value->is_string()) {
        argument.value.push_back(value->get<std::string>());
      } else if (value->is_array()) {
        // A list becomes several arguments under one set of rules: ["-a", "b"] is accepted or
        // refused as a whole.
        argument.value = texts_of(*value);
      }
    }
    read.push_back(std::move(argument));
  }
  return read;
}

}  // namespace

VersionDocument read_version_document(const Json& document) {
  VersionDocument read;
  read.inherits_from = text_at(document, "inheritsFrom");
  read.main_class = text_at(document, "mainClass");
  if (const Json* libraries = list_at(document, "libraries")) {
    read.libraries.reserve(libraries->size());
    for (const Json& entry : *libraries) read.libraries.push_back(read_library(entry));
  }
  // `arguments` may be absent here; read_argument_list takes the null pointer and answers an empty
  // list for both kinds.
  const Json* arguments = value_at(document, "arguments");
  read.arguments.jvm = read_argument_list(arguments, "jvm");
  read.arguments.game = read_argument_list(arguments, "game");
  read.minecraft_arguments = text_at(document, "minecraftArguments");
  // The look-up does not ask for an object, so "assetIndex": 5 gives a present reference with
  // every field absent, which a later step can tell from a missing one.
  if (const Json* asset_index = value_at(document, "assetIndex")) {
    read.asset_index = AssetIndexReference{.id = text_at(*asset_index, "id"),
                                           .url = text_at(*asset_index, "url"),
                                           .sha1 = text_at(*asset_index, "sha1"),
                                           .size = u64_at(*asset_index, "size")};
  }
  return read;
}

}  // namespace zl
