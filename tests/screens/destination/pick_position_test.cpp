#include <gtest/gtest.h>

TEST(Placeholder, pick_position_test) {}
