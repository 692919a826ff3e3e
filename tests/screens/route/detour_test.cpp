#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(detour_test_placeholder, Builds) { SUCCEED(); }
