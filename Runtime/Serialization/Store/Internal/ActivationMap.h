#pragma once

// The activation map of the player's store: instance id -> the object's
// ThreadedObjectEntry, of the same kind as the object model's id map (the
// sparsehash dense map with Jenkins' integer hash: empty key -1, deleted key
// -2, power-of-two buckets from 32, triangular probing, grown before an
// insertion passes half full, shrunk at the next insertion after erasures
// leave fewer than a fifth live). Kept out of the store's header so the
// container stays in .cpp files.
//
// Threading: under the store's activation lock.

#include <functional>
#include <sparsehash/dense_hash_map>

#include "Runtime/ObjectModel/SparseHashSupport.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

typedef google::dense_hash_map<int32_t, ThreadedObjectEntry, JenkinsIntegerHash, std::equal_to<int32_t>,
                               LabelledAllocator<std::pair<const int32_t, ThreadedObjectEntry>, kMemSerialization>>
    ActivationMapBase;

struct ActivationMap : ActivationMapBase
{
    ActivationMap()
    {
        set_empty_key(-1);
        set_deleted_key(-2);
    }
};
