#pragma once

// One entry of a game object's component list: the runtime type index of the
// component's class, cached so that component queries never call into the
// component, and the component itself.
//
// A pair whose component is null keeps type index -1 (the marker for a pair
// met only during repair) rather than 0.

#include <cstdint>

class Component;

struct ComponentPair
{
    // -1 for a null component (met only while a loaded list is repaired).
    int32_t typeIndex = -1;
    Component* component = nullptr;

    // Type index and pointer from `value`; {-1, null} for null.
    void Set(Component* value);
    Component* GetComponentPtr() const { return component; }

    // Serialized as its component reference only ("component"); the type
    // index is recomputed after a read.
    static const char* GetTypeString() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
