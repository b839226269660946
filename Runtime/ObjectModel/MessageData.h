#pragma once

// The argument block of one message delivery: the parameter's type record (or
// null), the value word (for example the component of "OnDidRemoveComponent")
// and a second word.

#include <cstdint>

struct RuntimeTypeRecord;

struct MessageData
{
    const RuntimeTypeRecord* type = nullptr;
    intptr_t data = 0;
    intptr_t extra = 0;
};
