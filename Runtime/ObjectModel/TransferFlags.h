#pragma once

// The transfer flags the object model reads from a transfer.

#include <cstdint>

typedef uint32_t TransferFlags;
enum : TransferFlags
{
    // The stream is a serialized file: references go through file ids.
    kTransferSerializedFile = 0x1,
    // Owner references (a component's game object, a game object's component
    // list) are neither read nor written.
    kTransferSkipOwnerReferences = 0x4000,
    // The read runs on the loading thread.
    kTransferOnLoadingThread = 0x800000,
};
