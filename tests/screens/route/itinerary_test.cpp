#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(itinerary_test_placeholder, Builds) { SUCCEED(); }
