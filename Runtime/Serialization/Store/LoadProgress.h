#pragma once

// The progress record a load fills while it reads objects: one step per
// object it was asked for, written to the caller's float as
// scale x current / total (1 when total is 0), and the callbacks called with
// every object read by LoadObjects or LoadFileCompletelyThreaded.
//
// Threading: owned by the reading thread for the duration of one load; the
// output float is the caller's to publish.

#include <utility>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Object;

struct LoadProgress
{
    typedef void (*ObjectCallback)(Object* object, void* userData);

    // May be null.
    float* output = nullptr;
    // Load operations use 0.9: the rest belongs to integration.
    float scale = 1.0f;
    float total = 0.0f;
    float current = 0.0f;
    dynamic_array<std::pair<ObjectCallback, void*>> callbacks{kMemTempAlloc};

    // current = min(current + 1, total), then the output is written.
    void Step()
    {
        current = current + 1.0f < total ? current + 1.0f : total;
        if (output != nullptr)
            *output = total == 0.0f ? 1.0f : scale * current / total;
    }
    // Every callback, in the order added.
    void Call(Object* object)
    {
        for (const std::pair<ObjectCallback, void*>& callback : callbacks)
            callback.first(object, callback.second);
    }
};
