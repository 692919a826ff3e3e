#include <gtest/gtest.h>

TEST(RouteOptionsTestPlaceholder, Builds) { SUCCEED(); }
