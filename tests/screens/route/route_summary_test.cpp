#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(route_summary_test_placeholder, Builds) { SUCCEED(); }
