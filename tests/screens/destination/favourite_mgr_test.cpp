#include <gtest/gtest.h>

TEST(Placeholder, favourite_mgr_test) {}
