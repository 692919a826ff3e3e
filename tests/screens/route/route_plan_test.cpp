#include <gtest/gtest.h>
TEST(Placeholder, RoutePlan) {}
