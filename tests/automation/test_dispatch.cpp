// Invoke by tables.
#include <gtest/gtest.h>
