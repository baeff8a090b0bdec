// The URL Standard's own conformance data: every parsing case and the host, hostname and pathname
// setter cases must pass.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "core/json/json.h"
#include "core/net/url.h"
#include "support/test_data.h"

namespace {

std::string getter(const zl::Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "protocol") return url.scheme + ":";
  if (name == "username") return url.username;
  if (name == "password") return url.password;
  if (name == "hostname") return url.host.value_or("");
  if (name == "port") return url.port ? std::to_string(*url.port) : "";
  if (name == "host") {
    if (!url.host) return "";
    return *url.host + (url.port ? ":" + std::to_string(*url.port) : "");
  }
  if (name == "pathname") return url.path;
  if (name == "search") return url.query && !url.query->empty() ? "?" + *url.query : "";
  if (name == "hash") return url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
  // Reached only when kComponents gains a name this chain lacks; the text then shows up as a
  // mismatch instead of passing quietly.
  return "<no getter for " + name + ">";
}

// Empty when every component the case names matches, else a description of the first mismatch.
std::string compare(const zl::Url& url, const zl::Json& expected) {
  static const std::set<std::string> kComponents = {"href",     "protocol", "username", "password", "host",
                                                    "hostname", "port",     "pathname", "search",   "hash"};
  for (const auto& [key, value] : expected.items()) {
    // Parsing cases are passed in whole, so keys such as "input" and "base" are present and have
    // to be skipped.
    if (kComponents.count(key) == 0) continue;
    const std::string got = getter(url, key);
    const auto want = value.get<std::string>();
    if (got != want) return key + ": got " + zl::json_quote(got) + ", want " + zl::json_quote(want);
  }
  return "";
}

zl::Result<zl::Url> parse_with_base(const std::string& input, const std::optional<std::string>& base) {
  if (!base) return zl::parse_url(input);
  auto base_url = zl::parse_url(*base);
  // The prefix tells a bad base from a bad input in the failure report.
  if (!base_url.ok()) return zl::fail("base: " + base_url.error());
  return zl::parse_url(input, &*base_url);
}

// Empty when the case passes, else what went wrong.
std::string run_parse_case(const zl::Json& c) {
  const std::string input = c.at("input").get<std::string>();
  std::optional<std::string> base;
  // A null base means there is none, which is different from an empty string, since that would
  // itself be parsed as a base.
  if (!c.at("base").is_null()) base = c.at("base").get<std::string>();
  auto url = parse_with_base(input, base);
  if (c.value("failure", false)) {
    if (url.ok()) return "parsed as " + url->href() + ", want failure";
    // The relative-only failures must still parse against a base of the kind named.
    // ("https:@/x" needs an https base, "http:@/x" an http one.)
    const std::string relative_to = c.value("relativeTo", "");
    // Without "relativeTo" the failure itself was all the case asked for.
    if (relative_to.empty()) return "";
    // One success is enough, because the scheme decides which base fits. Only "any-base" must also
    // parse against the opaque base below.
    if (!parse_with_base(input, "http://example.org/foo/bar").ok() &&
        !parse_with_base(input, "https://example.org/foo/bar").ok()) {
      return "does not parse against a hierarchical base";
    }
    if (relative_to == "any-base" && !parse_with_base(input, "sc:opaque").ok()) {
      return "does not parse against an opaque base";
    }
    return "";
  }
  if (!url.ok()) return "failed: " + url.error() + ", want " + c.at("href").get<std::string>();
  return compare(*url, c);
}

TEST(UrlConformance, ParsingCases) {
  const zl::Json data = zl::test::test_data_json("url/urltestdata.json");
  int total = 0;
  int passed = 0;
  for (const zl::Json& c : data) {
    // The data mixes plain strings in among the cases; skipping them keeps the total a count of
    // real cases.
    if (!c.is_object()) continue;
    ++total;
    const std::string input = c.at("input").get<std::string>();
    const std::string base = c.at("base").is_null() ? "" : c.at("base").get<std::string>();
    const std::string problem = run_parse_case(c);
    if (problem.empty()) {
      ++passed;
    } else {
      // Records the failure without leaving the loop, so one run lists every failing case and
      // still prints the tally.
      ADD_FAILURE() << zl::json_quote(input) << " against " << (base.empty() ? "no base" : zl::json_quote(base)) << ": "
                    << problem;
    }
  }
  std::cout << "urltestdata.json: " << passed << " of " << total << " cases pass\n";
}

TEST(UrlConformance, HostHostnameAndPathnameSetters) {
  const zl::Json data = zl::test::test_data_json("url/setters_tests.json");
  for (const char* setter : {"host", "hostname", "pathname"}) {
    int total = 0;
    int passed = 0;
    for (const zl::Json& c : data.at(setter)) {
      ++total;
      const std::string href = c.at("href").get<std::string>();
      const std::string value = c.at("new_value").get<std::string>();
      auto url = zl::parse_url(href);
      // A setter needs a parsed URL to work on, so a starting href that does not parse ends the
      // whole test.
      ASSERT_TRUE(url.ok()) << href << ": " << url.error();
      // Comparing the raw char pointer with a literal would compare addresses; the view compares
      // the text.
      const std::string_view name = setter;
      if (name == "host") zl::set_host(*url, value);
      if (name == "hostname") zl::set_hostname(*url, value);
      if (name == "pathname") zl::set_pathname(*url, value);
      // The setter is judged only by the URL it leaves behind, so a value it should ignore is
      // checked the same way as one it should apply.
      const std::string problem = compare(*url, c.at("expected"));
      if (problem.empty()) {
        ++passed;
      } else {
        ADD_FAILURE() << setter << " = " << zl::json_quote(value) << " on " << zl::json_quote(href) << ": " << problem;
      }
    }
    std::cout << "setters_tests.json " << setter << ": " << passed << " of " << total << " cases pass\n";
  }
}

}  // namespace
