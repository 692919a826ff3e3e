#include <gtest/gtest.h>

TEST(Placeholder, favourite_pages_test) {}
