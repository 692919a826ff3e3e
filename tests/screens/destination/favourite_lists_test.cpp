#include <gtest/gtest.h>

TEST(Placeholder, favourite_lists_test) {}
