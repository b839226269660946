#pragma once

// Small value types the stream-kind tests transfer, and the object store
// they resolve file references through.

#include <cstdint>

#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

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

// Maps (file id, path id) to file id * 1000 + path id and back, and records
// the conversions asked for.
class ArithmeticStore : public PersistentObjectStore
{
public:
    int32_t LocalFileIDToInstanceID(int32_t fileID, int64_t pathID) override
    {
        ++toInstanceCalls;
        return fileID * 1000 + int32_t(pathID);
    }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        fileID = instanceID / 1000;
        pathID = instanceID % 1000;
    }
    int toInstanceCalls = 0;
};
