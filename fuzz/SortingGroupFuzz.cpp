// SortingGroup objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: a group
// read without a game object stays out of the manager's list and queue, its
// status update and rebuild change nothing, its key packs its two fields,
// and the group written back reads again to the same writing.

#include "Runtime/Renderers/SortingGroup.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(SortingGroup& group)
{
    group.UpdateSortingGroupStatus();
    group.RebuildSortingIndices();
    UpdateSortingGroups();
    FUZZ_CHECK(group.GetIndex() == kNoSortingGroup);
    const SortingGroupManager* manager = GetSortingGroupManagerPtr();
    FUZZ_CHECK(manager != nullptr && manager->GetGroupCount() == 0 && manager->GetDirtyCount() == 0);
    FUZZ_CHECK(group.GetSortKey() == PackSortingKey(group.GetSortingLayer(), group.GetSortingOrder()));
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(SortingGroup, CheckKept)

// sorting_group: mode byte, then a stored SortingGroup (layer and order set)
// for each reader, and a default one.
void SeedSortingGroup(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<SortingGroup> group;
    group.object->SetSortingOrder(-7);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*group.object);
    FuzzSeedEachMode(folder, "sorting_group", "ordered", stored);
    fuzzobjects::TypedObjectHolder<SortingGroup> plain;
    FuzzSeed(folder, "sorting_group", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedSortingGroup)
