#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryManager.h"

// The object-model suite links the core and object-model libraries whole and
// runs with the player's memory set-up.
TEST(ObjectModelSuite, AllocatesThroughTheMemoryManager)
{
    void* block = ORVEX_MALLOC(kMemBaseObject, 32);
    ASSERT_NE(block, nullptr);
    ORVEX_FREE(kMemBaseObject, block);
}
