/*
 * Sets the environment before GoogleTest starts, so every test sees it.
 */
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ApplyTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
