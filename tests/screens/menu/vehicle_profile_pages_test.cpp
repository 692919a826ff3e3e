#include <gtest/gtest.h>

TEST(vehicle_profile_pages_testPlaceholder, Empty) {}
