/*
 * Runs the GI manager over scene data written to files: systems, probe sets and the atlases into
 * which systems write. Most tests fill the scene mapping, load it into a new manager and compare
 * the registrations, the data cache, the textures and the logged messages. Registration and
 * solving go through the kit's update manager, so results are read after Flush. Loading again
 * compares the mapping with what is registered, which keeps, adds or removes entries, and an atlas
 * record counts the outputs that point into it. The remaining tests check the folder name made
 * from a scene path and the texture built for each GI type.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/GI/GISceneFixture.h"
#include "tests/Runtime/GI/GITestSupport.h"

// The folder is the scene's own folder, then GI, then the file name without its last extension.
// "Level.2.scene" therefore keeps "Level.2", and the dot in the folder "a.b" is not taken for an
// extension. A scene without a folder gets no leading slash.
TEST(GIDataFolder, FromTheScenePath)
{
    const struct
    {
        const char* scene;
        const char* folder;
    } cases[] = {
        {"Assets/Levels/Cave.scene", "Assets/Levels/GI/Cave"},
        {"Assets/a.b/Level.2.scene", "Assets/a.b/GI/Level.2"},
        {"Top.scene", "GI/Top"},
        {"Assets/NoExtension", "Assets/GI/NoExtension"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetGIDataFolder(CoreString(c.scene)).c_str(), c.folder) << c.scene;
}

using gitest::GISceneDataTest;
using gitest::kFolder;

TEST_F(GISceneDataTest, LoadsRegistersAndReportsAMissingCore)
{
    // The second argument names the file that is left out, so one system is complete, one lacks
    // its core and one lacks its input workspace.
    const Hash128 good = AddSystem(1);
    const Hash128 bad = AddSystem(2, giwriter::Kind::kSystemCore);
    const Hash128 noWorkspace = AddSystem(4, giwriter::Kind::kInputWorkspace);
    LogCapture logs;
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    manager->LoadSceneGIData(CoreString(kFolder));
    // The size of the log after the first load, kept to compare with what the second load adds.
    const int firstLoad = int(logs.Get().size());
    // A missing core is reported twice: once when the files are read and once when the system
    // should be registered.
    EXPECT_EQ(logs.Count("Failed loading Enlighten system data for hash: 0x" + Hex(bad)), 1);
    EXPECT_EQ(logs.Count("Error adding Enlighten system data: " + Hex(bad) + ". RadiosityData is missing."), 1);
    EXPECT_EQ(logs.Count(Hex(good)), 0);
    ASSERT_EQ(manager->GetRegisteredSystems().Size(), 1u);
    EXPECT_EQ(manager->GetRegisteredSystems()[0].key, good);
    EXPECT_TRUE(manager->HasSystem(good));
    EXPECT_FALSE(manager->HasSystem(bad));
    // A failed system leaves no cache entry, which is why the next load tries it again.
    EXPECT_EQ(manager->GetDataCache().m_SystemData.count(bad), 0u);
    // Without its input workspace a system keeps nothing and stays out.
    EXPECT_EQ(logs.Count("Failed loading Enlighten system data for hash: 0x" + Hex(noWorkspace)), 1);
    EXPECT_FALSE(manager->HasSystem(noWorkspace));
    EXPECT_EQ(manager->GetDataCache().m_SystemData.count(noWorkspace), 0u);

    // Loaded again (the good system's files gone): nothing is read and the
    // registration stays.
    DeleteFiles(good);
    const int before = int(logs.Get().size());
    manager->LoadSceneGIData(CoreString(kFolder));
    EXPECT_EQ(logs.Count(Hex(good)), 0);
    EXPECT_EQ(int(logs.Get().size()) - before, firstLoad) << "only the failed system is tried again";
    EXPECT_TRUE(manager->HasSystem(good));

    // A mapping without systems unregisters it and frees its data after a
    // flush.
    m_Settings->GetSceneMapping().GetSystems().clear();
    // An empty folder is enough here, since an empty mapping has no file to read.
    manager->LoadSceneGIData(CoreString());
    EXPECT_TRUE(manager->GetRegisteredSystems().Empty());
    EXPECT_TRUE(manager->GetDataCache().m_SystemData.empty());
    delete manager;
}

TEST_F(GISceneDataTest, RebuildReregistersWithoutReading)
{
    const Hash128 good = AddSystem(3);
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    manager->LoadSceneGIData(CoreString(kFolder));
    ASSERT_TRUE(manager->HasSystem(good));
    // Put in by hand, so the test can see that the rebuild empties the light set while the systems
    // come back.
    manager->GetLightSet().Append(HashedKeyWithID{Hash128(5, 5), 7, 0});
    // With the files gone, a system can return only from the data cache; an attempt to read would
    // be logged.
    DeleteFiles(good);
    LogCapture logs;
    manager->CreateUpdateManager();
    EXPECT_TRUE(logs.Get().empty());
    EXPECT_NE(manager->GetUpdateManager(), nullptr);
    EXPECT_TRUE(manager->HasSystem(good));
    EXPECT_TRUE(manager->GetLightSet().Empty());
    delete manager;
}

namespace
{
// Points straight into the texture's pixels, so the result holds only while the texture does. It
// suits formats of 4 bytes per texel: in a texture 64 wide, texel (1, 33) starts at byte (33 x 64
// + 1) x 4 = 8452.
const uint8_t* Texel(Texture2D* texture, int32_t x, int32_t y)
{
    const SharedTextureData* data = texture->GetTextureData();
    return data->data.data() + (size_t(y) * size_t(data->width) + size_t(x)) * 4;
}
} // namespace

TEST_F(GISceneDataTest, SystemsWriteIntoRegionsOfTheirAtlas)
{
    // Two 64 x 32 systems, one above the other in a 64 x 64 atlas.
    const Hash128 top = AddSystem(1);
    // Place applies to the system added just before it, and takes the atlas index, x and y.
    Place(0, 0, 0);
    const Hash128 bottom = AddSystem(2);
    Place(0, 0, 32);
    AddAtlas(64, 0);
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    manager->LoadSceneGIData(CoreString(kFolder));
    ASSERT_TRUE(manager->HasSystem(top) && manager->HasSystem(bottom));
    ASSERT_EQ(manager->GetAtlasMap().size(), 1u);
    // Held by reference through the test; the count is read from the same record the manager uses,
    // so later changes show up here.
    GIAtlasRecord& record = *manager->GetAtlasMap().begin()->second;
    // Two systems with an irradiance and a directionality output each make 4. Slot 2 is filled by
    // a copy at load and takes no reference.
    EXPECT_EQ(record.m_ReferenceCount.load(), 4) << "one reference per output of each system";

    Texture2D* slots[3];
    for (int32_t slot = 0; slot < 3; ++slot)
    {
        slots[slot] = manager->GetSystemOutputTexture(top, slot);
        ASSERT_NE(slots[slot], nullptr) << slot;
        EXPECT_EQ(slots[slot], manager->GetSystemOutputTexture(bottom, slot)) << "one atlas, shared";
        EXPECT_EQ(slots[slot]->GetDataWidth(), 64);
        EXPECT_EQ(slots[slot]->GetDataHeight(), 64);
        EXPECT_EQ(slots[slot]->GetHideFlags(), uint32_t(kHideAndDontSave));
    }
    EXPECT_EQ(slots[1]->GetTextureFormat(), kTexFormatRGBA32);
    // Slot 2 holds each system's RGBX texels at its offset, marked written.
    for (int32_t y : {0, 32})
    {
        EXPECT_EQ(Texel(slots[2], 1, y + 1)[0], 100) << y;
        EXPECT_EQ(Texel(slots[2], 1, y + 1)[2], 120) << y;
    }
    // The region is 64 texels wide, but the RGBX image copied into it is 2 x 2, so x = 2 still
    // holds the zero of a new texture.
    EXPECT_EQ(Texel(slots[2], 2, 0)[0], 0) << "outside the 2 x 2 copy";
    // Slot 2 is marked already, before any solve has run.
    EXPECT_EQ(record.m_Dirty[2], 1);
    EXPECT_EQ(record.m_Written[2], 1);

    // The region starts at base + bytes per texel x offset x + row bytes x
    // offset y (this call holds one more reference).
    SharedTextureData* pixels = slots[0]->GetTextureData();
    // The offset is 64 x 4 = 256 bytes per row times 32 rows, 8192 bytes into the pixels.
    EXPECT_EQ(manager->GetAtlasOutputPointer(bottom, nullptr, 0, 64, 32), pixels->data.data() + 256 * 32);
    EXPECT_EQ(record.m_ReferenceCount.load(), 5);

    // A solve writes the directionality of both systems into their regions.
    manager->GetUpdateManager()->Update();
    manager->GetUpdateManager()->Flush();
    // The first and last row of each region at the right edge, so a wrong offset or row length
    // would leave one of them unwritten.
    for (int32_t y : {0, 31, 32, 63})
        EXPECT_EQ(Texel(slots[1], 63, y)[2], 255) << y;
    EXPECT_EQ(record.m_Dirty[1], 1);
    EXPECT_EQ(record.m_Written[1], 1);

    // The lightmap settings get one triple for the atlas.
    const dynamic_array<LightmapDataEntry>& published =
        m_Settings->GetOrCreateSharedData().realtimeLightmaps;
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].color, slots[0]->GetTextureID());
    EXPECT_EQ(published[0].directional, slots[1]->GetTextureID());
    EXPECT_EQ(published[0].shadowMask, slots[2]->GetTextureID());

    // Removing one system keeps the textures and gives back its references.
    m_Settings->GetSceneMapping().GetSystems().pop_back();
    manager->LoadSceneGIData(CoreString(kFolder));
    manager->GetUpdateManager()->Flush();
    // Of the 5 references the removed system gives back 2. That leaves 2 for the top system and 1
    // from the direct call above.
    EXPECT_EQ(record.m_ReferenceCount.load(), 3);
    EXPECT_EQ(manager->GetSystemOutputTexture(top, 0), slots[0]);

    // A record still held is not released.
    LogCapture logs;
    manager->ReleaseAtlas(record);
    EXPECT_EQ(logs.Count("Attempting to release atlas texture that is in use. Cannot release texture."), 1);
    EXPECT_EQ(manager->GetSystemOutputTexture(top, 0), slots[0]);
    // The IDs are taken now because the pointers dangle once the manager is deleted.
    const int32_t ids[3] = {slots[0]->GetInstanceID(), slots[1]->GetInstanceID(), slots[2]->GetInstanceID()};
    // Gives back the reference taken by the direct GetAtlasOutputPointer call. With it still
    // counted, the record would be in use when the manager wants to release the atlas.
    record.m_ReferenceCount.fetch_sub(1);
    delete manager;
    for (int32_t id : ids)
        EXPECT_EQ(InstanceIDToObject(id), nullptr) << "the textures go with the last system";
}

TEST_F(GISceneDataTest, RegionsOutsideTheAtlasGetNoPointer)
{
    // The outputs are 64 x 32, so in an atlas of side 64 an x of 1 ends at 65 and a y of 33 ends
    // at 65, one past the edge, while a y of 32 would just fit. At x = 0x7fffffff the end passes
    // the 32-bit range, and a wrapped negative sum would look as if it fitted.
    const struct
    {
        const char* name;
        int32_t atlasSize;
        int32_t atlasIndex;
        int32_t x;
        int32_t y;
    } cases[] = {
        {"negative x", 64, 0, -1, 0},
        {"negative y", 64, 0, 0, -4},
        {"beyond the right edge", 64, 0, 1, 0},
        {"beyond the bottom edge", 64, 0, 0, 33},
        {"sum past 32 bits", 64, 0, 0x7fffffff, 0},
        {"atlas of side 0", 0, 0, 0, 0},
        {"atlas too large", 8192, 0, 0, 0},
        {"atlas index outside the list", 64, 3, 0, 0},
        {"negative atlas index", 64, -1, 0, 0},
    };
    for (const auto& c : cases)
    {
        // The mapping starts empty in each case, so atlas index 0 means this case's atlas.
        m_Settings->GetSceneMapping().Clear();
        const Hash128 hash = AddSystem(7);
        Place(c.atlasIndex, c.x, c.y);
        AddAtlas(c.atlasSize, 0);
        EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
        LogCapture logs;
        manager->LoadSceneGIData(CoreString(kFolder));
        // A bad region costs the system its output, not its registration.
        EXPECT_TRUE(manager->HasSystem(hash)) << c.name;
        EXPECT_TRUE(manager->GetAtlasMap().empty()) << c.name;
        EXPECT_EQ(manager->GetAtlasOutputPointer(hash, nullptr, 1, 64, 32), nullptr) << c.name;
        EXPECT_EQ(manager->GetSystemOutputTexture(hash, 0), nullptr) << c.name;
        EXPECT_EQ(logs.Count("GI output for inputsystem: " + Hex(hash) + " (" + Hex(hash) + ") is missing."), 1)
            << c.name;
        // A solve must also get through with a system that has nowhere to write.
        manager->GetUpdateManager()->Update();
        manager->GetUpdateManager()->Flush();
        delete manager;
    }
}

TEST_F(GISceneDataTest, ASystemWithoutSolutionSpaceLeavesTheKitAndItsAtlas)
{
    // An output size the kit refuses: the system is added, then has no
    // solution space.
    const Hash128 hash = AddSystem(5, std::nullopt, 0);
    Place(0, 0, 0);
    AddAtlas(64, 0);
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    LogCapture logs;
    manager->LoadSceneGIData(CoreString(kFolder));
    // The system had already been handed to the kit, so the queue is flushed before the kit is
    // asked whether it still knows it.
    manager->GetUpdateManager()->Flush();
    EXPECT_GE(logs.Count("Error adding Enlighten system " + Hex(hash) + ": Failed to allocate system solution space."),
              1);
    // The kit's GUID is the two 64-bit halves of the manager's hash, in the same order.
    EXPECT_FALSE(manager->GetUpdateManager()->HasSystem(Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]}))
        << "the kit keeps no system the manager does not know";
    ASSERT_EQ(manager->GetAtlasMap().size(), 1u);
    // The record was made for the outputs, and the references taken for them must be returned when
    // the solution space fails.
    EXPECT_EQ(manager->GetAtlasMap().begin()->second->m_ReferenceCount.load(), 0);
    delete manager;
}

TEST_F(GISceneDataTest, AnInputWorkspaceOfAnotherSystemIsRefused)
{
    // The kit names a system by its input workspace's GUID, the manager by
    // its core's: a system whose two differ could never leave the kit.
    const Hash128 hash = AddSystem(8);
    Place(0, 0, 0);
    AddAtlas(64, 0);
    giwriter::SystemDescription other = gitest::SmallSystem();
    // The first byte matches the number given to AddSystem above; flipping the lowest bit of the
    // last byte then makes a GUID that differs from the system's own.
    other.systemGuid[0] = 8;
    other.systemGuid[15] ^= 1;
    const giwriter::WrittenFile foreign = giwriter::Lay(giwriter::ContentOf(other, giwriter::Kind::kInputWorkspace));
    // Written under the name that belongs to the hash, so the file is found and read, and the
    // mismatch lies in its content alone.
    ASSERT_TRUE(gitest::PutFile(
        std::string(kFolder) + "/" + giwriter::FileName(hash.hashData.bytes, giwriter::Kind::kInputWorkspace),
        foreign.bytes));
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    LogCapture logs;
    manager->LoadSceneGIData(CoreString(kFolder));
    manager->GetUpdateManager()->Flush();
    // At least one message is asked for, not an exact number.
    EXPECT_GE(logs.Count("Error adding Enlighten system " + Hex(hash) + ": Failed to allocate system."), 1);
    EXPECT_FALSE(manager->HasSystem(hash));
    EXPECT_TRUE(manager->GetAtlasMap().empty()) << "no region for a refused system";
    delete manager;
}

TEST_F(GISceneDataTest, MissingOutputIsReportedForTheAtlasFirstSystemOnly)
{
    for (int32_t failing : {0, 1})
    {
        m_Settings->GetSceneMapping().Clear();
        Hash128 hashes[2];
        for (int32_t n = 0; n < 2; ++n)
        {
            // The numbers are 10 and 11 in the first round, 12 and 13 in the second, so a round
            // never finds the files that the other one wrote.
            hashes[n] = AddSystem(uint8_t(10 + 2 * failing + n),
                                  n == failing ? std::optional(giwriter::Kind::kSystemCore) : std::nullopt);
            Place(0, 32 * n, 0);
        }
        AddAtlas(64, 0);
        EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
        LogCapture logs;
        manager->LoadSceneGIData(CoreString(kFolder));
        const std::string missing = "GI output for inputsystem: " + Hex(hashes[0]);
        // The message names the first system listed for the atlas. It is expected when that system
        // failed to load, and not when the second one did.
        EXPECT_EQ(logs.Count(missing), failing == 0 ? 1 : 0) << failing;
        EXPECT_TRUE(manager->HasSystem(hashes[1 - failing])) << failing;
        delete manager;
    }
}

TEST_F(GISceneDataTest, SystemTextureOfEachType)
{
    // Irradiance appears twice because its format depends on the device: RGB9e5 where supported,
    // RGBM in RGBA32 otherwise. The last two types are not handled; they still give a texture,
    // with default settings and no suffix, and log an error.
    const struct
    {
        int32_t type;
        bool rgb9e5;
        const char* suffix;
        int32_t format;
        int32_t usage;
        int32_t colorSpace;
        int32_t filter;
        bool error;
    } cases[] = {
        {kGITextureIrradiance, true, " Irradiance RGB9e5", kTexFormatRGB9e5Float, 0, 0, 1, false},
        {kGITextureIrradiance, false, " Irradiance RGBM", kTexFormatRGBA32, 2, 0, 1, false},
        {kGITextureDirectionality, true, " Directionality RGBM", kTexFormatRGBA32, 2, 0, 1, false},
        {kGITextureCharting, true, " Charting", kTexFormatRGBA32, 0, 1, 0, false},
        {kGITextureEmissive, true, " Emissive RGBM", kTexFormatRGBA32, 2, 0, 0, false},
        {kGITextureBakedAlbedo, true, " Baked Albedo", kTexFormatARGB32, 0, 1, 0, false},
        {kGITextureBaked, true, " Baked", kTexFormatRGBA32, 2, 1, 1, false},
        {kGITextureAlbedo, true, " Albedo", kTexFormatRGBA32, 0, 1, 0, false},
        {kGITextureBakedDirectional, true, " Baked Dir", kTexFormatRGBA32, 0, 1, 1, false},
        {kGITextureInputWorkspace, true, " Input Workspace", kTexFormatRGBA32, 0, 1, 0, false},
        {kGITextureBakedEmissive, true, " Baked Emissive", kTexFormatARGB32, 0, 1, 0, false},
        {kGITextureBakedCharting, true, " Baked Charting", kTexFormatRGBA32, 0, 1, 0, false},
        {kGITextureBakedTexelValidity, true, " Baked Texel Validity", kTexFormatRGBA32, 0, 1, 0, false},
        {-3, true, "", kTexFormatRGBA32, 0, 1, 1, true},
        {8, true, "", kTexFormatRGBA32, 0, 1, 1, true},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the value is saved here and put back after the loop.
    const bool had = caps.supportsTextureFormat[kTexFormatRGB9e5Float];
    for (const auto& c : cases)
    {
        // Set before the texture is built, since the irradiance format is chosen from it during
        // the call.
        caps.supportsTextureFormat[kTexFormatRGB9e5Float] = c.rgb9e5;
        LogCapture logs;
        Texture2D* texture = BuildSystemTexture(64, 32, c.type);
        ASSERT_NE(texture, nullptr) << c.type;
        EXPECT_STREQ(texture->GetName(), (std::string("Orvex GI (64x32)") + c.suffix).c_str()) << c.type;
        EXPECT_EQ(texture->GetDataWidth(), 64);
        EXPECT_EQ(texture->GetDataHeight(), 32);
        EXPECT_EQ(texture->GetTextureFormat(), c.format) << c.type;
        EXPECT_EQ(texture->GetLightmapFormat(), c.usage) << c.type;
        EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace) << c.type;
        EXPECT_EQ(texture->GetSettings().m_FilterMode, c.filter) << c.type;
        EXPECT_EQ(texture->GetSettings().m_WrapMode, 1) << c.type;
        EXPECT_EQ(logs.Count("Explicitly handle all the GI texture types in BuildSystemTexture."), c.error ? 1 : 0);
        const SharedTextureData* data = texture->GetTextureData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->refCount.load(), 1) << "private pixels";
        // Every byte is looked at, so a texture built over uncleared memory would be caught.
        bool zero = true;
        for (uint8_t byte : data->data)
            zero = zero && byte == 0;
        EXPECT_TRUE(zero) << c.type;
        DestroyAndFreeObject(texture);
    }
    caps.supportsTextureFormat[kTexFormatRGB9e5Float] = had;
}

TEST_F(GISceneDataTest, ProbeSetsWriteIntoTheLightProbesBuffer)
{
    const Hash128 other = AddProbeSet(1);
    const Hash128 hash = AddProbeSet(2);
    // Another set first in the table (by hash): the first probe is looked
    // up, not taken from the order.
    LightProbes* probes = MakeLightProbes(6, {{other, 0, 3}, {hash, 3, 3}});
    // The kit's counters are global; after the reset, the 2 registrations checked below come from
    // this manager.
    Enlighten::ResetKitStatistics();
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    manager->LoadSceneGIData(CoreString(kFolder));
    manager->GetUpdateManager()->Flush();
    ASSERT_EQ(manager->GetRegisteredProbeSets().Size(), 2u);
    EXPECT_EQ(manager->GetProbeOutput().size(), 6u);
    // Compares addresses: the light probes refer to the manager's own buffer, not to a copy. This
    // is why the manager has to detach it before it goes.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &manager->GetProbeOutput());
    EXPECT_EQ(Enlighten::GetKitStatistics().m_ProbeSetsRegistered, 2);

    // The same probe sets and count again keep the buffer and its content.
    const SphericalHarmonicsL2* before = manager->GetProbeOutput().data();
    // Marks probe 4, the second of the set that starts at 3. A buffer that was cleared or made
    // again would lose the 0.25. The cast is needed because the getter gives const access.
    const_cast<SphericalHarmonicsL2*>(before)[4].sh[0] = 0.25f;
    LogCapture logs;
    manager->LoadSceneGIData(CoreString(kFolder));
    EXPECT_TRUE(logs.Get().empty());
    EXPECT_EQ(manager->GetProbeOutput().data(), before);
    EXPECT_EQ(manager->GetProbeOutput()[4].sh[0], 0.25f);

    // Other probe sets: a new zeroed buffer, the sets registered over it.
    m_Settings->GetSceneMapping().GetProbesets().pop_back();
    // The set removed is the one whose range held the mark, and the other one stays registered.
    manager->LoadSceneGIData(CoreString(kFolder));
    EXPECT_EQ(manager->GetRegisteredProbeSets().Size(), 1u);
    EXPECT_EQ(manager->GetDataCache().m_ProbeSetData.count(hash), 0u);
    EXPECT_EQ(manager->GetProbeOutput()[4].sh[0], 0.0f);
    manager->GetUpdateManager()->Update();
    manager->GetUpdateManager()->Flush();

    // Destroying the manager detaches the buffer.
    delete manager;
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
}

TEST_F(GISceneDataTest, ProbeSetsThatCannotRegister)
{
    // Each set has 3 probes. Starting at 2 they end at 5, which fits a buffer of 5 but not one of
    // 4; starting at 0x7fffffff the end passes the 32-bit range. A negative start and a set
    // missing from the table are skipped without a message. Damaged or missing files are reported
    // as "probeset", a failed registration as "probe set".
    const struct
    {
        const char* name;
        int32_t probeCount;
        int32_t first; // -100: not in the table
        std::optional<giwriter::Kind> skip;
        giwriter::Damage damage;
        const char* error; // the text before the hash, "" for none
    } cases[] = {
        {"fits at the end", 5, 2, std::nullopt, giwriter::Damage::kNone, ""},
        {"past the buffer", 4, 2, std::nullopt, giwriter::Damage::kNone,
         "Error adding Enlighten probe set: Failed to allocate probe set "},
        {"beyond 32 bits", 4, 0x7fffffff, std::nullopt, giwriter::Damage::kNone,
         "Error adding Enlighten probe set: Failed to allocate probe set "},
        {"negative first probe", 4, -2, std::nullopt, giwriter::Damage::kNone, ""},
        {"not in the table", 4, -100, std::nullopt, giwriter::Damage::kNone, ""},
        {"no light probes", 0, -100, std::nullopt, giwriter::Damage::kNone, ""},
        {"short positions", 4, 0, std::nullopt, giwriter::Damage::kTruncated,
         "Error adding Enlighten probeset "},
        {"no core", 4, 0, giwriter::Kind::kProbeSetCore, giwriter::Damage::kNone,
         "Error adding Enlighten probeset "},
    };
    // Goes up with each case, so each set has a hash and files of its own, and a missing or
    // truncated file cannot be hidden by one from an earlier case.
    uint8_t n = 20;
    for (const auto& c : cases)
    {
        m_Settings->GetSceneMapping().Clear();
        if (m_Probes != nullptr)
            DestroyAndFreeObject(m_Probes);
        // Cleared after the object is destroyed, so the fixture keeps no pointer to it.
        m_Probes = nullptr;
        const Hash128 hash = AddProbeSet(n++, c.skip, c.damage);
        // -100 is a marker, not a first probe: the table is then left empty, but the probe count
        // still applies.
        if (c.first == -100)
            MakeLightProbes(c.probeCount, {});
        else
            MakeLightProbes(c.probeCount, {{hash, c.first, 3}});
        EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
        LogCapture logs;
        manager->LoadSceneGIData(CoreString(kFolder));
        const bool registers = std::string(c.name) == "fits at the end";
        EXPECT_EQ(manager->GetRegisteredProbeSets().Size(), registers ? 1u : 0u) << c.name;
        // The buffer is sized by the light probes and not by the sets that registered, so it has 4
        // entries even when the one set was refused.
        EXPECT_EQ(manager->GetProbeOutput().size(), size_t(c.probeCount)) << c.name;
        if (c.error[0] != '\0')
        {
            EXPECT_EQ(logs.Count(std::string(c.error) + Hex(hash)), 1) << c.name;
        }
        // This text begins both spellings of the message, so the count shows that no second error
        // of the other kind was logged.
        EXPECT_EQ(logs.Count("Error adding Enlighten probe"), c.error[0] != '\0' ? 1 : 0) << c.name;
        // A set whose files could not be loaded must leave no cache entry. The cases with a bad
        // range have good files and are not checked here.
        if (c.damage != giwriter::Damage::kNone || c.skip)
        {
            EXPECT_EQ(manager->GetDataCache().m_ProbeSetData.count(hash), 0u) << c.name;
        }
        // A solve follows in each case, including those that registered no probe set.
        manager->GetUpdateManager()->Update();
        manager->GetUpdateManager()->Flush();
        delete manager;
    }
}
