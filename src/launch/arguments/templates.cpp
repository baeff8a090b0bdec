#include "launch/arguments/templates.h"

#include "core/json/lookup.h"
#include "core/text.h"
#include "launch/rules.h"

namespace zl {
namespace {

void append_templates(const Json& document, std::string_view kind, std::vector<std::string>& out) {
  const Json* arguments = value_at(document, "arguments");
  const Json* list = arguments == nullptr ? nullptr : list_at(*arguments, kind);
  if (list == nullptr) return;
  for (const Json& entry : *list) {
    if (entry.is_string()) {
      out.push_back(entry.get<std::string>());
      continue;
    }
    if (!entry.is_object() || entry.empty() || !rules_allow(entry)) continue;
    const Json* value = value_at(entry, "value");
    if (value == nullptr) continue;
    if (value->is_string()) {
      out.push_back(value->get<std::string>());
    } else if (value->is_array()) {
      for (const Json& item : *value) {
        if (item.is_string()) out.push_back(item.get<std::string>());
      }
    }
  }
}

void append_words(std::string_view text, std::vector<std::string>& out) {
  const std::string valid = utf8_lossy(text);
  std::string word;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::size_t start = pos;
    if (is_unicode_whitespace(utf8_next(valid, pos))) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word.append(valid, start, pos - start);
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
}

}  // namespace

std::vector<std::string> collect_arguments_chain(const Json& vanilla, const Json& fabric, std::string_view kind) {
  std::vector<std::string> out;
  append_templates(vanilla, kind, out);
  append_templates(fabric, kind, out);
  if (kind == "game" && out.empty()) {
    if (const auto legacy = text_at(vanilla, "minecraftArguments")) append_words(*legacy, out);
  }
  return out;
}

Result<std::string> choose_main_class(const Json& vanilla, const Json& fabric) {
  for (const Json* document : {&fabric, &vanilla}) {
    if (auto main_class = text_at(*document, "mainClass")) return std::move(*main_class);
  }
  return fail("mainClass no encontrado");
}

}  // namespace zl
