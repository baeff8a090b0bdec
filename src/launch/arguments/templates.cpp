/*
 * Gathers launch templates and the main class from the two documents of a version chain. Template
 * lists accumulate across both, while the main class is a single pick in which Fabric wins.
 * Templates leave here with their "${key}" parts unfilled, so the legacy line is split before any
 * value containing spaces goes in.
 */
#include "launch/arguments/templates.h"

#include "core/text.h"
#include "launch/rules.h"

namespace zl {
namespace {

void append_templates(const VersionDocument& document, std::string_view kind, std::vector<std::string>& out) {
  const std::vector<ArgumentEntry>* list = kind == "jvm"    ? &document.arguments.jvm
                                           : kind == "game" ? &document.arguments.game
                                                            : nullptr;
  if (list == nullptr) return;
  for (const ArgumentEntry& entry : *list) {
    if (rules_allow(entry.rules)) out.insert(out.end(), entry.value.begin(), entry.value.end());
  }
}

void append_words(std::string_view text, std::vector<std::string>& out) {
  const std::string valid = utf8_lossy(text);
  std::string word;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::size_t start = pos;
    // `utf8_next` moves `pos` past one character, so `start` to `pos` spans its bytes and a
    // multi-byte character is copied whole.
    if (is_unicode_whitespace(utf8_next(valid, pos))) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before reuse.
      word.clear();
    } else {
      word.append(valid, start, pos - start);
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
}

}  // namespace

std::vector<std::string> collect_arguments_chain(const VersionDocument& vanilla, const VersionDocument& fabric,
                                                 std::string_view kind) {
  std::vector<std::string> out;
  append_templates(vanilla, kind, out);
  append_templates(fabric, kind, out);
  // An empty "jvm" list has no such fallback and stays empty.
  if (kind == "game" && out.empty()) {
    if (vanilla.minecraft_arguments) append_words(*vanilla.minecraft_arguments, out);
  }
  return out;
}

Result<std::string> choose_main_class(const VersionDocument& vanilla, const VersionDocument& fabric) {
  for (const VersionDocument* document : {&fabric, &vanilla}) {
    if (document->main_class) return *document->main_class;
  }
  return fail("mainClass no encontrado");
}

}  // namespace zl
