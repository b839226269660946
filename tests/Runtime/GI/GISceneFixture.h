#pragma once

// The fixture of the suites over a scene's GI data: an engine with lightmap
// settings in their slot and the kit's counting allocator, GI files written
// into "mem:/" for systems and probe sets listed in the scene mapping, the
// mapping's atlases and the scene's light probes.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/GI/GITestSupport.h"

namespace gitest
{
inline const char* const kFolder = "mem:/Levels/GI/Cave";

class GISceneDataTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = Geo::SetMemoryAllocator(&m_Allocator);
        CreateFileSystem();
        GetFileSystem()->AcquireMemoryFileSystem();
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(&LightmapSettings::GetTypeStatic(), 0,
                                                                    kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kLightmapSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        m_Settings->SetLightProbes(nullptr);
        if (m_Probes != nullptr)
            DestroyAndFreeObject(m_Probes);
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        GetFileSystem()->ReleaseMemoryFileSystem();
        DestroyFileSystem();
        EXPECT_EQ(m_Allocator.LiveCount(), 0u) << m_Allocator.LiveLabels();
        Geo::SetMemoryAllocator(m_Previous);
        EngineFixture::TearDown();
    }
    // Writes system `n`'s files (all but the skipped kind) and lists it in
    // the mapping; answers its hash.
    Hash128 AddSystem(uint8_t n, std::optional<giwriter::Kind> skip = std::nullopt, int32_t outputWidth = 64)
    {
        giwriter::SystemDescription d = gitest::SmallSystem();
        d.systemGuid[0] = n;
        d.outputWidth = outputWidth;
        for (giwriter::Kind kind : {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility,
                                    giwriter::Kind::kClusterAlbedo, giwriter::Kind::kSystemCore,
                                    giwriter::Kind::kRgbx, giwriter::Kind::kRegionMap})
        {
            if (skip == kind)
                continue;
            const giwriter::WrittenFile file = giwriter::Lay(giwriter::ContentOf(d, kind));
            EXPECT_TRUE(gitest::PutFile(std::string(kFolder) + "/" + giwriter::FileName(d.systemGuid, kind),
                                        file.bytes));
        }
        EnlightenSystemInformation info;
        info.inputSystemHash = gitest::HashOf(d.systemGuid);
        info.radiositySystemHash = info.inputSystemHash;
        m_Settings->GetSceneMapping().GetSystems().push_back(info);
        return info.radiositySystemHash;
    }
    // Puts the mapping's last system into atlas `atlas` at (x, y).
    void Place(int32_t atlas, int32_t x, int32_t y)
    {
        EnlightenSystemInformation& info = m_Settings->GetSceneMapping().GetSystems().back();
        info.atlasIndex = atlas;
        info.atlasOffsetX = x;
        info.atlasOffsetY = y;
    }
    // An atlas of the side whose first system is `first`.
    void AddAtlas(int32_t size, int32_t first, uint8_t n = 1)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = size;
        atlas.atlasHash = Hash128(0xa71a5, n);
        atlas.firstSystemId = first;
        m_Settings->GetSceneMapping().GetSystemAtlases().push_back(atlas);
    }
    // Writes probe set `n`'s files (3 probes; "pos" with the damage, or
    // a kind left out) and lists it in the mapping; answers its hash.
    Hash128 AddProbeSet(uint8_t n, std::optional<giwriter::Kind> skip = std::nullopt,
                        giwriter::Damage damage = giwriter::Damage::kNone)
    {
        giwriter::SystemDescription d = gitest::SmallSystem();
        d.probeSetGuid[0] = n;
        for (giwriter::Kind kind : {giwriter::Kind::kProbeSetCore, giwriter::Kind::kProbePositions})
        {
            if (skip == kind)
                continue;
            const giwriter::WrittenFile file = giwriter::Lay(
                giwriter::ContentOf(d, kind), kind == giwriter::Kind::kProbePositions ? damage : giwriter::Damage::kNone);
            EXPECT_TRUE(gitest::PutFile(std::string(kFolder) + "/" + giwriter::FileName(d.probeSetGuid, kind),
                                        file.bytes));
        }
        const Hash128 hash = gitest::HashOf(d.probeSetGuid);
        m_Settings->GetSceneMapping().GetProbesets().push_back(hash);
        return hash;
    }
    // Scene light probes of `count` probes whose table holds the entries.
    LightProbes* MakeLightProbes(int32_t count, std::initializer_list<ProbeSetIndex> table)
    {
        LightProbes* probes = static_cast<LightProbes*>(
            Object::Produce(&LightProbes::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        LightProbeData data;
        for (int32_t i = 0; i < count; ++i)
        {
            data.m_Positions.push_back(Vector3f(float(i), 0, 0));
            data.m_Tetrahedralization.m_HullRays.push_back(Vector3f(0, 1, 0));
        }
        // Listed out of order: the load sorts the table.
        for (auto entry = std::rbegin(table); entry != std::rend(table); ++entry)
            data.m_ProbeSets.push_back(*entry);
        dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
        baked.resize_initialized(size_t(count));
        probes->SetProbeData(data, baked, dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
        m_Settings->SetLightProbes(probes);
        m_Probes = probes;
        return probes;
    }
    // Deletes the system's files.
    static void DeleteFiles(const Hash128& hash)
    {
        for (giwriter::Kind kind : {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility,
                                    giwriter::Kind::kClusterAlbedo, giwriter::Kind::kSystemCore,
                                    giwriter::Kind::kRgbx, giwriter::Kind::kRegionMap})
            EXPECT_TRUE(GetFileSystem()->DeletePath(
                (std::string(kFolder) + "/" + giwriter::FileName(hash.hashData.bytes, kind)).c_str(), false));
    }
    static std::string Hex(const Hash128& hash)
    {
        char hex[33];
        Hash128ToHexChars(hash, hex);
        return hex;
    }

    gikit::CountingAllocator m_Allocator;
    Geo::IGeoMemoryAllocator* m_Previous = nullptr;
    LightmapSettings* m_Settings = nullptr;
    LightProbes* m_Probes = nullptr;
};
} // namespace gitest
