/*
 * Checks redact_arguments, which takes an argument list and a list of secrets and answers a copy
 * for the log with the secrets replaced by a mark. One table pairs inputs with the exact list
 * expected back, and one loop runs it. Two rules meet in the table: a secret equal to a whole
 * argument is hidden at any length but zero, while inside a longer argument it is hidden from 8
 * bytes up.
 */
#include "launch/arguments/redact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

using Args = std::vector<std::string>;

TEST(RedactArguments, HidesEverySecretFromTheLogCopy) {
  const std::string token = "eyJhbGciOi.fake-test-token.sig";
  struct Case {
    const char* name;
    Args arguments;
    Args secrets;
    Args expected;
  };
  // Covered bytes that touch or overlap give one mark: in the 14 bytes aaaaBBBBBBcccc the secrets
  // cover bytes 0 to 9 and 4 to 13, so the whole text becomes a single <redacted>. The y between
  // two tokens keeps their marks apart.
  const Case cases[] = {
      {"whole argument",
       {"--accessToken", token, "--userType", "msa"},
       {token},
       {"--accessToken", "<redacted>", "--userType", "msa"}},
      {"inside a longer argument",
       {"--session=" + token, "x" + token + "y" + token},
       {token},
       {"--session=<redacted>", "x<redacted>y<redacted>"}},
      {"overlapping secrets leave nothing of either", {"aaaaBBBBBBcccc"}, {"aaaaBBBBBB", "BBBBBBcccc"}, {"<redacted>"}},
      {"adjacent occurrences", {token + token}, {token}, {"<redacted>"}},
      {"an empty secret matches nothing", {"", "a"}, {""}, {"", "a"}},
      {"offline token: the whole argument only",
       {"--accessToken", "0", "--version", "fabric-loader-0.14.21-1.20.1", "00"},
       {"0"},
       {"--accessToken", "<redacted>", "--version", "fabric-loader-0.14.21-1.20.1", "00"}},
      {"no secrets", {"a", token}, {}, {"a", token}},
      {"no arguments", {}, {token}, {}},
      // A secret too short to be a real token is hidden where it is a whole argument, never inside
      // others.
      {"one letter",
       {"-XstartOnFirstThread", "--accessToken", "a", "--username", "Ana"},
       {"a"},
       {"-XstartOnFirstThread", "--accessToken", "<redacted>", "--username", "Ana"}},
      {"one byte short of the shortest", {"1234567", "x1234567y"}, {"1234567"}, {"<redacted>", "x1234567y"}},
      {"the shortest", {"12345678", "x12345678y"}, {"12345678"}, {"<redacted>", "x<redacted>y"}},
      {"a short secret beside a long one",
       {"a", "a=" + token, "-XstartOnFirstThread"},
       {"a", token},
       {"<redacted>", "a=<redacted>", "-XstartOnFirstThread"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole list is compared, so the number and order of arguments must survive too.
    EXPECT_EQ(redact_arguments(c.arguments, c.secrets), c.expected);
  }
}

}  // namespace
}  // namespace zl
