#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(place_list_test_placeholder, Builds) { SUCCEED(); }
