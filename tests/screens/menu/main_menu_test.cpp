// PLACEHOLDER: a helper fills this file.
#include <gtest/gtest.h>
