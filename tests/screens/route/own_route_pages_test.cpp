#include <gtest/gtest.h>
TEST(Placeholder, OwnRoutePages) {}
