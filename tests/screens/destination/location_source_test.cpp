#include <gtest/gtest.h>

TEST(LocationSourceTestPlaceholder, Builds) { SUCCEED(); }
