// OcclusionCullingData and OcclusionCullingSettings objects read from bytes.
// The first byte picks the reader (bit 0: the converting reader led by the
// class's own type tree; bit 1: swapped byte order); the next two give the
// length of the data object's bytes, which come first; the settings' bytes
// are the rest. A stub occlusion module keeps the baked bytes it is handed
// and answers static objects and portals from them. Whatever the data: the
// settings bound to the data give exactly one node per static object, each
// at its object's index; the portals bound stay inside the baked portals;
// resetting the binding leaves no node; and each object written back reads
// again to the same writing.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Lighting/OcclusionCulling.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
// Static object i names the renderer at the i-th 32-bit word of the baked
// bytes (at most 64 objects); portal i's object index is the word read
// backwards from the end (at most 16 portals).
class StubOcclusion : public OcclusionModuleInterface
{
public:
    OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size) override
    {
        m_Bytes.assign(bytes, bytes + size);
        return reinterpret_cast<OcclusionDataHeader*>(m_Bytes.data());
    }
    int32_t GetOcclusionDataSize(const OcclusionDataHeader*) override { return int32_t(m_Bytes.size()); }
    int32_t GetStaticObjectCount(const OcclusionDataHeader*) override
    {
        return int32_t(std::min<size_t>(m_Bytes.size() / 4, 64));
    }
    int32_t GetStaticObjectUserId(const OcclusionDataHeader*, int32_t object) override
    {
        return Word(size_t(object) * 4);
    }
    int32_t GetPortalCount(const OcclusionDataHeader*) override
    {
        return int32_t(std::min<size_t>(m_Bytes.size() / 8, 16));
    }
    int32_t GetPortalUserId(const OcclusionDataHeader*, int32_t portal) override
    {
        return Word(m_Bytes.size() - 4 * (size_t(portal) + 1));
    }
    PortalStateBits* CreatePortalStateBits(const OcclusionDataHeader*) override
    {
        return reinterpret_cast<PortalStateBits*>(this);
    }
    void SetOcclusionPortalState(const OcclusionDataHeader*, PortalStateBits*, uint32_t portal, bool) override
    {
        FUZZ_CHECK(portal < uint32_t(GetPortalCount(nullptr)));
    }
    int32_t CullShadowCasters(const OcclusionShadowCasterJob&, const OcclusionIndexRange&, int32_t) override
    {
        return 0;
    }

private:
    int32_t Word(size_t at) const
    {
        int32_t value = 0;
        std::memcpy(&value, m_Bytes.data() + at, sizeof(value));
        return value;
    }

    std::vector<uint8_t> m_Bytes;
};

StubOcclusion s_Occlusion;
TypeTree* s_DataTree = nullptr;
TypeTree* s_SettingsTree = nullptr;

void Initialize()
{
    fuzzobjects::Initialize();
    SetOcclusionModuleInterface(&s_Occlusion);
    s_DataTree = fuzzobjects::MakeClassTypeTree<OcclusionCullingData>();
    s_SettingsTree = fuzzobjects::MakeClassTypeTree<OcclusionCullingSettings>();
}

template<class T>
void CheckRewrite(T& object)
{
    const std::vector<uint8_t> native = fuzzobjects::Write(object);
    fuzzobjects::TypedObjectHolder<T> again;
    FUZZ_CHECK(fuzzobjects::Read(*again.object, native, false));
    FUZZ_CHECK(fuzzobjects::Write(*again.object) == native);
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const uint16_t dataLength = input.Take<uint16_t>();
    std::vector<uint8_t> rest = input.TakeRest();
    const size_t split = std::min<size_t>(dataLength, rest.size());
    const std::vector<uint8_t> dataBytes(rest.begin(), rest.begin() + std::ptrdiff_t(split));
    const std::vector<uint8_t> settingsBytes(rest.begin() + std::ptrdiff_t(split), rest.end());

    fuzzobjects::TypedObjectHolder<OcclusionCullingData> asset;
    fuzzobjects::TypedObjectHolder<OcclusionCullingSettings> settings;
    fuzzobjects::ReadByMode(*asset.object, *s_DataTree, dataBytes, mode);
    fuzzobjects::ReadByMode(*settings.object, *s_SettingsTree, settingsBytes, mode);
    asset.object->GetStaticRendererCount();

    settings.object->SetOcclusionCullingData(asset.object);
    SetManagerInContext(kOcclusionCullingSettingsSlot, settings.object);
    RendererScene& scene = GetRendererScene();
    scene.RebuildStaticMapping();
    const int32_t expected =
        asset.object->GetVisibilityHandle() != nullptr ? s_Occlusion.GetStaticObjectCount(nullptr) : 0;
    FUZZ_CHECK(scene.GetStaticNodeCount() == expected);
    FUZZ_CHECK(scene.GetNodeCount() == expected);
    for (int32_t i = 0; i < expected; ++i)
        FUZZ_CHECK(scene.GetNode(i).staticIndex == i);
    for (OcclusionPortal* portal = GetOcclusionPortalList(); portal != nullptr; portal = portal->GetNextInList())
        FUZZ_CHECK(portal->GetPortalIndex() < s_Occlusion.GetPortalCount(nullptr));
    scene.ResetStaticMapping();
    FUZZ_CHECK(scene.GetNodeCount() == 0);
    SetManagerInContext(kOcclusionCullingSettingsSlot, nullptr);

    CheckRewrite(*asset.object);
    CheckRewrite(*settings.object);
    return 0;
}

namespace
{
// occlusion_culling: mode byte (bit 0 converting reader), the data object's
// length (2 bytes), a stored OcclusionCullingData (16 baked words: static
// objects naming table entries 0-3 and beyond, two scenes of two renderers
// and one portal each), then a stored OcclusionCullingSettings for the
// second scene (two renderer and one portal references); and both empty.
class SeedOcclusionModule : public OcclusionModuleInterface
{
public:
    OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size) override
    {
        kept.assign(bytes, bytes + size);
        return reinterpret_cast<OcclusionDataHeader*>(kept.data());
    }
    int32_t GetOcclusionDataSize(const OcclusionDataHeader*) override { return int32_t(kept.size()); }
    int32_t CullShadowCasters(const OcclusionShadowCasterJob&, const OcclusionIndexRange&, int32_t) override
    {
        return 0;
    }

    std::vector<uint8_t> kept;
};

std::vector<uint8_t> OcclusionInput(uint8_t mode, const std::vector<uint8_t>& data,
                                    const std::vector<uint8_t>& settings)
{
    std::vector<uint8_t> input{mode, uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8)};
    input.insert(input.end(), data.begin(), data.end());
    input.insert(input.end(), settings.begin(), settings.end());
    return input;
}
} // namespace

void SeedOcclusionCulling(const std::filesystem::path& folder)
{
    SeedOcclusionModule module;
    SetOcclusionModuleInterface(&module);
    std::vector<uint8_t> data;
    std::vector<uint8_t> settings;
    {
        fuzzobjects::TypedObjectHolder<OcclusionCullingData> asset;
        std::vector<uint8_t> baked;
        for (int32_t word : {3, 2, 1, 0, 5, -1, 1 << 30, 2, 0, 1, 2, 3, 4, 5, 4, 5})
            for (int32_t b = 0; b < 4; ++b)
                baked.push_back(uint8_t(uint32_t(word) >> (8 * b)));
        asset.object->SetBakedData(baked.data(), baked.size());
        dynamic_array<OcclusionScene> scenes;
        for (int32_t i = 0; i < 2; ++i)
        {
            OcclusionScene entry;
            entry.indexRenderers = 2 * i;
            entry.sizeRenderers = 2;
            entry.indexPortals = i;
            entry.sizePortals = 1;
            entry.scene = GUID(uint32_t(i + 1), 2, 3, 4);
            scenes.push_back(entry);
        }
        asset.object->SetScenes(scenes);
        data = fuzzobjects::Write(*asset.object);
        fuzzobjects::TypedObjectHolder<OcclusionCullingSettings> scene;
        scene.object->SetSceneGUID(GUID(2, 2, 3, 4));
        scene.object->GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(2));
        scene.object->GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(4));
        scene.object->GetPortals().push_back(PPtr<OcclusionPortal>::FromInstanceID(6));
        settings = fuzzobjects::Write(*scene.object);
    }
    FuzzSeed(folder, "occlusion_culling", "two-scenes-binary", OcclusionInput(0, data, settings));
    FuzzSeed(folder, "occlusion_culling", "two-scenes-converting", OcclusionInput(1, data, settings));
    {
        fuzzobjects::TypedObjectHolder<OcclusionCullingData> asset;
        fuzzobjects::TypedObjectHolder<OcclusionCullingSettings> scene;
        FuzzSeed(folder, "occlusion_culling", "empty",
                 OcclusionInput(0, fuzzobjects::Write(*asset.object), fuzzobjects::Write(*scene.object)));
    }
    SetOcclusionModuleInterface(nullptr);
}
FUZZ_SEEDS(SeedOcclusionCulling)
