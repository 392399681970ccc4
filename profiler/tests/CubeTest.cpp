/*
 * Checks that Create(3, 9) on a default-built Cube returns 1.
 */
#include "Cube.h"

#include <gtest/gtest.h>

TEST(CubeTest, Smoke) { Cube c; EXPECT_EQ(1, c.Create(3, 9)); }
