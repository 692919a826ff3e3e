#include <gtest/gtest.h>

TEST(Placeholder, address_entry_test) {}
