#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(amenity_test_placeholder, Builds) { SUCCEED(); }
