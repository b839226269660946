#pragma once

// Small value types the stream-kind tests transfer.

#include <cstdint>

// An object reference as the engine's reference fields hold it: an instance id.
struct TestObjectRef
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferObjectReference(instanceID);
    }
};
