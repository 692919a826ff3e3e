#include <gtest/gtest.h>

// Placeholder until the tests land.
TEST(route_menu_test_placeholder, Builds) { SUCCEED(); }
