/*
 * Checks that a player name maps to a repeatable lowercase UUID, and that letter case and a
 * leading space both change it.
 */
#include "accounts/offline_uuid.h"

#include <gtest/gtest.h>

#include <regex>

namespace zl {
namespace {

TEST(OfflineUuid, NameBasedVersion3Layout) {
  EXPECT_EQ(offline_uuid("abc"), "3d5cec06-bd15-31fa-982f-5dac8c06f1c7");
  // The fixed 3 is the version digit; [89ab] carries the variant bits, binary 10.
  const std::regex layout("[0-9a-f]{8}-[0-9a-f]{4}-3[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const char* name : {"", "Steve", "steve", " Steve", "J\u00fcrgen", "\xe7\x8e\xa9\xe5\xae\xb6"}) {
    EXPECT_TRUE(std::regex_match(offline_uuid(name), layout)) << name;
    EXPECT_EQ(offline_uuid(name), offline_uuid(name));
  }
  EXPECT_NE(offline_uuid("Steve"), offline_uuid("steve"));
  EXPECT_NE(offline_uuid("Steve"), offline_uuid(" Steve"));
}

}  // namespace
}  // namespace zl
