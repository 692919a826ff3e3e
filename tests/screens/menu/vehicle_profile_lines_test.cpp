#include <gtest/gtest.h>

TEST(vehicle_profile_lines_testPlaceholder, Empty) {}
