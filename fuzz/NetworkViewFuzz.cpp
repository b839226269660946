// NetworkView objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data, the view
// written back reads again to the same writing, its synchronisation mode is
// 0, 1 or 2 (anything else reads as off) and its group stays 0.

#include "Runtime/Networking/Legacy/NetworkView.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(NetworkView& view)
{
    const int32_t mode = view.GetStateSynchronization();
    FUZZ_CHECK(mode >= kNetworkSyncOff && mode <= kNetworkSyncUnreliable);
    FUZZ_CHECK(view.GetGroup() == 0);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(NetworkView, CheckKept)

// The seeds: mode byte, then the stored view with an id and the unreliable
// mode for each reader, one whose mode is out of range, and a default one.
void SeedNetworkView(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<NetworkView> view;
    view.object->SetStateSynchronization(kNetworkSyncUnreliable);
    view.object->SetViewID(NetworkViewID::Scene(7, 0));
    fuzzobjects::SeedEachReader(folder, "network_view", "scene", *view.object);
    view.object->SetStateSynchronization(9);
    FuzzSeed(folder, "network_view", "bad-mode", FuzzWith(0, fuzzobjects::Write(*view.object)));
    fuzzobjects::TypedObjectHolder<NetworkView> plainView;
    FuzzSeed(folder, "network_view", "default", FuzzWith(0, fuzzobjects::Write(*plainView.object)));
}
FUZZ_SEEDS(SeedNetworkView)
