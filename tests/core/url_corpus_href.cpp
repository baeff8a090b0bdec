// Prints, for each entry of a URL corpus file, the parser's href or "FAILURE", one line each.
// An entry is a line holding a JSON string (the input) or a JSON array [input, base]; blank lines
// and lines starting with "#" are skipped. url_node_compare.mjs reads the same file with Node's URL.
#include <iostream>

#include "core/files/fs.h"
#include "core/json/json.h"
#include "core/net/url.h"

namespace {

std::string href_or_failure(const std::string& input, const std::optional<std::string>& base) {
  std::optional<zl::Url> base_url;
  if (base) {
    auto parsed = zl::parse_url(*base);
    if (!parsed.ok()) return "FAILURE";
    base_url = std::move(parsed).value();
  }
  auto url = zl::parse_url(input, base_url ? &*base_url : nullptr);
  return url.ok() ? url->href() : "FAILURE";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: url_corpus_href CORPUS\n";
    return 2;
  }
  auto text = zl::read_file(argv[1]);
  if (!text.ok()) {
    std::cerr << text.error() << "\n";
    return 2;
  }
  std::size_t start = 0;
  int line_number = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    auto entry = zl::parse_json(line);
    if (!entry.ok() || !(entry->is_string() || (entry->is_array() && entry->size() == 2))) {
      std::cerr << argv[1] << ":" << line_number << ": not a JSON string or [input, base]\n";
      return 2;
    }
    if (entry->is_string()) {
      std::cout << href_or_failure(entry->get<std::string>(), std::nullopt) << "\n";
    } else {
      std::cout << href_or_failure((*entry)[0].get<std::string>(), (*entry)[1].get<std::string>()) << "\n";
    }
  }
  return 0;
}
