#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(route_demo_test_placeholder, Builds) { SUCCEED(); }
