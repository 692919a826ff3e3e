#include <gtest/gtest.h>

TEST(PoiCategoriesTestPlaceholder, Builds) { SUCCEED(); }
