#include "Runtime/Renderers/SkinnedMeshRendererManager.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
SkinnedMeshRendererManager* s_Manager = nullptr;
// A new index's bit per set: only dirty starts set.
const bool kDefaultBits[SkinnedMeshRendererManager::kBitSetCount] = {true, false, false, false};
} // namespace

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    for (dynamic_array<uint32_t>& bits : m_Bits)
        bits.set_label(kMemDefault);
    m_FreeIndices.set_label(kMemDefault);
    m_Renderers.set_label(kMemDefault);
}

uint32_t SkinnedMeshRendererManager::HashKey(uint32_t h)
{
    h = (h + 0x7ed55d16u) + (h << 12);
    h = (h ^ 0xc761c23cu) ^ (h >> 19);
    h = (h + 0x165667b1u) + (h << 5);
    h = (h + 0xd3a2646cu) ^ (h << 9);
    h = (h + 0xfd7046c5u) + (h << 3);
    h = (h ^ 0xb55a4f09u) ^ (h >> 16);
    return h;
}

void SkinnedMeshRendererManager::Grow()
{
    m_Capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
    const uint32_t words = uint32_t(m_Capacity + 31) / 32;
    for (dynamic_array<uint32_t>& bits : m_Bits)
        bits.resize_initialized(words);
    m_Renderers.resize_initialized(uint32_t(m_Capacity));
}

int32_t SkinnedMeshRendererManager::TakeIndex()
{
    int32_t index;
    if (!m_FreeIndices.empty())
    {
        index = m_FreeIndices.back();
        m_FreeIndices.pop_back();
    }
    else
    {
        if (m_UsedCount == m_Capacity)
            Grow();
        index = m_UsedCount++;
    }
    for (int32_t set = 0; set < kBitSetCount; ++set)
        SetBit(BitSet(set), index, kDefaultBits[set]);
    m_Renderers[uint32_t(index)] = nullptr;
    return index;
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerIndex() != -1)
        return;
    const int32_t index = TakeIndex();
    m_Renderers[uint32_t(index)] = &renderer;
    renderer.SetManagerIndex(index);
    SetBit(kOffscreen, index, renderer.GetUpdateWhenOffscreen());
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t index = renderer.GetManagerIndex();
    if (index < 0 || index >= m_UsedCount || m_Renderers[uint32_t(index)] != &renderer)
        return;
    // A freed index holds no bits, so the counts stay those of the renderers.
    for (int32_t set = 0; set < kBitSetCount; ++set)
        SetBit(BitSet(set), index, false);
    m_Renderers[uint32_t(index)] = nullptr;
    m_FreeIndices.push_back(index);
    renderer.SetManagerIndex(-1);
}

SkinnedMeshRenderer* SkinnedMeshRendererManager::GetRenderer(int32_t index) const
{
    return index >= 0 && index < m_UsedCount ? m_Renderers[uint32_t(index)] : nullptr;
}

bool SkinnedMeshRendererManager::GetBit(BitSet set, int32_t index) const
{
    if (index < 0 || index >= m_Capacity)
        return false;
    return (m_Bits[set][uint32_t(index) / 32] >> (uint32_t(index) % 32) & 1u) != 0;
}

void SkinnedMeshRendererManager::SetBit(BitSet set, int32_t index, bool on)
{
    if (index < 0 || index >= m_Capacity)
        return;
    uint32_t& word = m_Bits[set][uint32_t(index) / 32];
    const uint32_t bit = 1u << (uint32_t(index) % 32);
    if (((word & bit) != 0) == on)
        return;
    word ^= bit;
    m_Counts[set] += on ? 1 : -1;
}

void SkinnedMeshRendererManager::MarkDirty(const SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerIndex() >= 0)
        SetBit(kDirty, renderer.GetManagerIndex(), true);
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(const SkinnedMeshRenderer& renderer, bool value)
{
    if (renderer.GetManagerIndex() < 0)
        return;
    MarkDirty(renderer);
    SetBit(kOffscreen, renderer.GetManagerIndex(), value);
}

void SkinnedMeshRendererManager::CollectPendingRenderers()
{
    if (m_Counts[kVisible] == 0 && m_Counts[kOffscreen] == 0)
        return;
    for (int32_t i = 0; i < m_UsedCount; ++i)
        if (GetBit(kVisible, i) || GetBit(kOffscreen, i))
            SetBit(kPending, i, true);
}

void SkinnedMeshRendererManager::PrepareBoneData()
{
    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        SkinnedMeshRenderer* renderer = m_Renderers[uint32_t(i)];
        if (renderer == nullptr || (!renderer->GetUpdateWhenOffscreen() && !renderer->IsAABBDirty()))
            continue;
        Mesh* mesh = renderer->GetMesh();
        if (mesh == nullptr)
            continue;
        const int32_t bones = int32_t(mesh->GetSharedMeshData().m_BindPose.size());
        if (bones > 0 && mesh->ValidateBoneIndices(bones))
            mesh->GetBoneBounds();
    }
}

void SkinnedMeshRendererManager::RefreshPendingRenderers()
{
    if (m_Counts[kPending] == 0)
        return;
    RendererUpdateManager& updates = GetRendererUpdateManager();
    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        if (!GetBit(kPending, i))
            continue;
        SetBit(kPending, i, false);
        if (SkinnedMeshRenderer* renderer = m_Renderers[uint32_t(i)])
            updates.DirtyRenderer(*renderer);
    }
}

void SkinnedMeshRendererManager::CollectVisibleRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const
{
    out.clear();
    if (m_Counts[kVisible] == 0)
        return;
    for (int32_t i = 0; i < m_UsedCount; ++i)
        if (GetBit(kVisible, i) && m_Renderers[uint32_t(i)] != nullptr)
            out.push_back(m_Renderers[uint32_t(i)]);
}

SkinnedMeshRendererManager* GetSkinnedMeshRendererManager()
{
    return s_Manager;
}

namespace
{
// Before every update pass: the visible and off-screen renderers are
// refreshed this pass (their bones may move without their transform).
void PreUpdate(void*, int32_t)
{
    if (s_Manager == nullptr)
        return;
    s_Manager->PrepareBoneData();
    s_Manager->CollectPendingRenderers();
    s_Manager->RefreshPendingRenderers();
}
} // namespace

// The pre-update callback stays registered: without a manager it does
// nothing (the update manager may already be gone at class cleanup).
void InitializeSkinnedMeshRendererManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW_ALIGNED(SkinnedMeshRendererManager, kMemDefault, 16);
    GetRendererUpdateManager().SetPreUpdateCallback(kRendererTypeSkinnedMesh, &PreUpdate);
}

void CleanupSkinnedMeshRendererManager()
{
    ORVEX_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}
