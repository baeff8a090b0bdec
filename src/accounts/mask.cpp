/*
 * Collects the spellings a secret can have in a text and replaces them one after another with
 * asterisks.
 */
#include "accounts/mask.h"

#include <algorithm>

#include "accounts/form.h"
#include "core/json/json.h"
#include "core/text.h"

namespace zl {

std::string mask_secrets(std::string_view text, const Secrets& secrets) {
  std::vector<std::string> forms;
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestSecret) continue;
    forms.push_back(secret);
    const std::string quoted = json_quote(secret);
    // The quotes around the literal are dropped, since a secret may sit inside a longer string.
    std::string json = quoted.substr(1, quoted.size() - 2);
    forms.push_back(json);
    // Some JSON writers escape the solidus as well.
    std::string escaped_solidus;
    for (const char c : json) escaped_solidus += c == '/' ? std::string("\\/") : std::string(1, c);
    forms.push_back(std::move(escaped_solidus));
    forms.push_back(form_escape(secret));
  }
  // A short form replaced first could break up a longer one that contains it and leave the rest
  // readable. Ordering equal lengths by text puts duplicates side by side, as unique needs.
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  std::string out(text);
  for (const std::string& form : forms) out = replace_all(std::move(out), form, "***");
  return out;
}

}  // namespace zl
