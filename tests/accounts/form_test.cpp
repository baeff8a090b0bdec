/*
 * Pins how name and value pairs become a form body and are read back: encoding keeps the field
 * order, while parsing skips empty pieces and leaves malformed escapes as plain text.
 */
#include "accounts/form.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(Form, EncodesFieldsInOrder) {
  EXPECT_EQ(form_encode({{"client_id", "a b&c"},
                         {"scope", "service::user.auth.xboxlive.com::MBI_SSL"},
                         {"response_type", "device_code"}}),
            "client_id=a+b%26c&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&response_type=device_code");
  EXPECT_EQ(form_encode({{"k", "\xc3\xa9*-._~"}}), "k=%C3%A9*-._%7E");
}

TEST(Form, ParsesPairs) {
  // Only the first "=" splits a pair, so "d==e" gives the value "=e".
  const FormFields got = parse_form("a=1&&b=x+y%21&c&d==e&%zz=%4");
  const FormFields want = {{"a", "1"}, {"b", "x y!"}, {"c", ""}, {"d", "=e"}, {"%zz", "%4"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(parse_form("k=%ff"), (FormFields{{"k", "\xef\xbf\xbd"}}));
  EXPECT_TRUE(parse_form("").empty());
}

}  // namespace
}  // namespace zl
