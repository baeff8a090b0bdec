// The setters as the download candidate list uses them, and the parser's failure texts.
#include <gtest/gtest.h>

#include <string>

#include "core/net/url.h"

namespace {

struct SetterCase {
  const char* href;
  const char* value;
  const char* want;
};

std::string after(void (*setter)(zl::Url&, std::string_view), const SetterCase& c) {
  auto url = zl::parse_url(c.href);
  if (!url.ok()) return "parse failed: " + url.error();
  setter(*url, c.value);
  return url->href();
}

TEST(UrlSetters, PathnameReplacesThePathOnly) {
  const SetterCase cases[] = {
      // The renamed core jar keeps query, fragment, credentials and port.
      {"https://moddata.zelto.example/moddata/zeltocore-1.2.jar?sig=a%20b#x", "/moddata/orvikcore-1.2.jar",
       "https://moddata.zelto.example/moddata/orvikcore-1.2.jar?sig=a%20b#x"},
      {"https://u:p@h:8443/moddata/zeltocore.jar", "/moddata/orvikcore.jar",
       "https://u:p@h:8443/moddata/orvikcore.jar"},
      {"https://h/a/b", "x/y", "https://h/x/y"},
      {"https://h/a", "/a b/\xC3\xBC", "https://h/a%20b/%C3%BC"},
      {"https://h/a", "/p?q#f", "https://h/p%3Fq%23f"},
      {"https://h/a", "/moddata/../x/./y", "https://h/x/y"},
      {"https://h/a", "\\x\\y", "https://h/x/y"},
      {"https://h/a", "", "https://h/"},
      {"sc://h/a", "b", "sc://h/b"},
      {"sc:/a", "//x", "sc:/.//x"},
      // An opaque path has no segments to replace.
      {"data:text/plain,hi", "/x", "data:text/plain,hi"},
      {"mailto:a@b.c", "x", "mailto:a@b.c"},
  };
  for (const SetterCase& c : cases) EXPECT_EQ(after(zl::set_pathname, c), c.want) << c.href << " <- " << c.value;
}

TEST(UrlSetters, HostSwapsTheHostKeepingTheRest) {
  const SetterCase cases[] = {
      {"https://zelto.example/moddata/x.jar?a=1", "moddata.zelto.example",
       "https://moddata.zelto.example/moddata/x.jar?a=1"},
      // A port already on the URL stays; one given with the host replaces it, the default dropped.
      {"https://www.zelto.example:8443/moddata/x.jar", "moddata.zelto.example",
       "https://moddata.zelto.example:8443/moddata/x.jar"},
      {"https://h:8443/x", "other:9000", "https://other:9000/x"},
      {"https://h:8443/x", "other:443", "https://other/x"},
      {"https://u:p@h/x", "Other.Example", "https://u:p@other.example/x"},
      {"http://[::1]:8080/x", "127.0.0.1", "http://127.0.0.1:8080/x"},
      {"http://h/x", "[::1]", "http://[::1]/x"},
      {"http://h/x", "m\xC3\xBCnchen.de", "http://xn--mnchen-3ya.de/x"},
      // Anything after the host is ignored.
      {"https://h/x", "other/path?q", "https://other/x"},
      // Refused values leave the URL as it was.
      {"https://h/x", "", "https://h/x"},
      {"https://h/x", "a b", "https://h/x"},
      {"https://h/x", "1.2.3.256", "https://h/x"},
      {"https://h/x", "[::1", "https://h/x"},
      // An out-of-range port is refused after the host was taken, as browsers do.
      {"https://h:8443/x", "other:65536", "https://other:8443/x"},
      {"data:text/plain,hi", "h", "data:text/plain,hi"},
  };
  for (const SetterCase& c : cases) EXPECT_EQ(after(zl::set_host, c), c.want) << c.href << " <- " << c.value;
}

TEST(UrlParse, FailureTexts) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {
      {"moddata/x.jar", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://h:65536/", "invalid port number"},
      {"http://h:8x/", "invalid port number"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://0x100000000/", "invalid IPv4 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://", "empty host"},
      {"https://user@/x", "empty host"},
      {"http://a\xE2\x80\x8D"
       "b.com/",
       "invalid international domain name"},
      {"sc://a b/", "invalid host character"},
  };
  for (const auto& c : cases) {
    auto url = zl::parse_url(c.input);
    ASSERT_FALSE(url.ok()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), c.text) << c.input;
  }
}

TEST(UrlParse, ComponentsOfALauncherAddress) {
  auto url = zl::parse_url(" HTTPS://User:P%40ss@MODDATA.Zelto.Example:443/moddata/../moddata/zeltocore.jar?v=1#top\n");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "User");
  EXPECT_EQ(url->password, "P%40ss");
  EXPECT_EQ(url->host, "moddata.zelto.example");
  EXPECT_EQ(url->port, std::nullopt);
  EXPECT_EQ(url->path, "/moddata/zeltocore.jar");
  EXPECT_FALSE(url->opaque_path);
  EXPECT_EQ(url->query, "v=1");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->href(), "https://User:P%40ss@moddata.zelto.example/moddata/zeltocore.jar?v=1#top");

  auto data = zl::parse_url("DATA:image/png;base64,AAAA");
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(data->scheme, "data");
  EXPECT_TRUE(data->opaque_path);
  EXPECT_EQ(data->host, std::nullopt);
  EXPECT_FALSE(data->is_special());
}

}  // namespace
