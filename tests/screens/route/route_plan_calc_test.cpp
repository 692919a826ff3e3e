#include <gtest/gtest.h>
TEST(Placeholder, RoutePlanCalc) {}
