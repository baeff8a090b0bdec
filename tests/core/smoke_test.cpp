/*
 * Shows that the library links and writes an empty object.
 */
#include <gtest/gtest.h>
#include "core/json.h"
TEST(Smoke, Builds) { EXPECT_EQ(zl::write_json(zl::Json::object()), "{}"); }
