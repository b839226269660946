// Sorting-group ranking per frame: one root group over 4,094 renderers
// (4,095 members, the most one group ranks) with mixed layers and orders,
// queued and rebuilt once per iteration as a frame's update does after any
// change in the group.

#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SortingGroup.h"

namespace
{
constexpr int32_t kRenderers = 4094;

struct SortingWorld
{
    SortingWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        const char* groupClasses[] = {"SortingGroup", nullptr};
        GameObject* root = CreateGameObject(CoreString("Root"), groupClasses);
        group = static_cast<SortingGroup*>(root->QueryComponentByType(SortingGroup::GetTypeStatic()));
        Transform* parent = static_cast<Transform*>(root->QueryTransform());
        const char* rendererClasses[] = {"MeshRenderer", nullptr};
        for (int32_t i = 0; i < kRenderers; ++i)
        {
            GameObject* child = CreateGameObject(CoreString("R"), rendererClasses);
            static_cast<Transform*>(child->QueryTransform())->SetParent(parent);
            MeshRenderer* renderer = static_cast<MeshRenderer*>(child->QueryComponentByType(MeshRenderer::GetTypeStatic()));
            renderer->GetSettings().sortingLayer = int16_t(i % 3 - 1);
            renderer->SetSortingOrder(int16_t((i * 7919) % 2000 - 1000));
        }
        UpdateSortingGroups();
    }
    SortingGroup* group = nullptr;
};

SortingWorld& World()
{
    static SortingWorld world;
    return world;
}

void BM_RankSortingGroupMembers(benchmark::State& state)
{
    SortingWorld& world = World();
    for (auto _ : state)
    {
        world.group->MarkDirty();
        UpdateSortingGroups();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kRenderers + 1));
}
} // namespace

BENCHMARK(BM_RankSortingGroupMembers);
