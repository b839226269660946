#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryManager.h"

int main(int argc, char** argv)
{
    InitializeMainThreadMemory();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
