#include <gtest/gtest.h>

TEST(PoiSetsTestPlaceholder, Builds) { SUCCEED(); }
