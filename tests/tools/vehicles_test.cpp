#include <gtest/gtest.h>

TEST(VehiclesToolPlaceholder, Empty) {}
