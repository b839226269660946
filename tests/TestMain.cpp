#include <gtest/gtest.h>

#include "Runtime/Core/Memory/PlayerCore.h"

int main(int argc, char** argv)
{
    InitializeCore();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
