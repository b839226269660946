#pragma once

// Transfer flags (one word per pass, fixed for the whole pass) and field meta
// flags (one word per field, stored in type-tree nodes).

#include <cstdint>

typedef uint32_t TransferFlags;
enum : TransferFlags
{
    kNoTransferInstructionFlags = 0,
    // Object references are stored as (file id, path id) of a serialized file
    // and converted through the persistent object store; without it the
    // file-id slot holds the instance id and the path id is 0.
    kTransferFileReferences = 0x1,
    // The JSON kinds leave out fields whose meta flags hold kMetaSkipMarked.
    kTransferSkipMarkedFields = 0x2,
    // The type-tree builder gives kMetaUnindexed fields the index -1.
    kTransferUnindexedMarked = 0x20,
    // Object cloning (instantiation).
    kTransferClone = 0x80,
    // Set for every object read from a serialized file.
    kTransferSerializedFile = 0x100,
    // Multi-byte values are stored in the opposite byte order.
    kTransferSwapBytes = 0x200,
    // Type-tree generation for comparison, and reference walks.
    kTransferInspectOnly = 0x2000,
    // Data is copied between live objects: owner references (a component's
    // game object, a game object's component list, a transform's parent and
    // children) are left out in every stream kind.
    kTransferSkipOwnerReference = 0x4000,
    // References kept as resolved objects are found or produced through the
    // store instead of being loaded on the spot.
    kTransferLoadReferencedObjects = 0x800000,
    // Reads from the two built-in resource files.
    kTransferBuiltinResources = 0x1000000,
    // The unused-asset collection's reference walk.
    kTransferUnusedAssetScan = 0x2000000,
    // Object cloning's read back into the copies.
    kTransferCloneRead = 0x10000000,
};

typedef uint32_t TransferMetaFlags;
enum : TransferMetaFlags
{
    kNoTransferFlags = 0,
    // Passed through and stored for tools (file ids, path ids, string arrays).
    kMetaHideInEditor = 0x1,
    // Shown but not editable in tools (sizes and counts a class derives).
    kMetaNotEditable = 0x10,
    // A reference that links objects of one game-object hierarchy.
    kMetaHierarchyLink = 0x40,
    // Together with kMetaHierarchyLink on "m_GameObject" and "m_Component".
    kMetaStrongHierarchyLink = 0x41,
    // An 8-bit integer that JSON shows as a boolean.
    kMetaTreatIntegerAsBoolean = 0x100,
    // With kTransferUnindexedMarked the node's index is -1.
    kMetaUnindexed = 0x1000,
    // After this field the data is padded to the next multiple of 4.
    kMetaAlignAfter = 0x4000,
    // Some field below this node is followed by padding, so the node's byte
    // size cannot be used to skip it.
    kMetaHasAlignedChild = 0x8000,
    // Left out by the JSON kinds under kTransferSkipMarkedFields.
    kMetaSkipMarked = 0x80000,
    // A 64-bit integer that JSON writes as 16 hexadecimal digits.
    kMetaTransferUsingFlowMappingStyle = 0x1000000,
};
