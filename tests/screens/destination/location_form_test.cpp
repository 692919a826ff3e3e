#include <gtest/gtest.h>

TEST(LocationFormTestPlaceholder, Builds) { SUCCEED(); }
