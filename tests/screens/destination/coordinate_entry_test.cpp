#include <gtest/gtest.h>

TEST(Placeholder, coordinate_entry_test) {}
