/*
 * Checks the radiosity record of one system and the kit objects built on it, with a recording
 * allocator in front of the base one so that sizes, labels, order of frees and leaks can be
 * asserted. The fixture's tests load a system into a shared record first; its core gives the
 * texture size from which the material buffers are made, and those buffers carry the emissive
 * colour to the kit. The last test follows the output path: updaters hold the destinations,
 * textures wrap the updaters, the solution space takes the textures, and a solve marks the atlas
 * record. Colour space and device capabilities are global state, so the tests that change them put
 * them back.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"
#include "Runtime/GI/Enlighten/GIAtlasRecord.h"
#include "Runtime/GI/Enlighten/GIOutputFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/OrvexGPUTexture.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "tests/Runtime/GI/GITestSupport.h"

namespace
{
class GIRadiosity : public gitest::GIFilesTest
{
protected:
    void SetUp() override
    {
        gitest::GIFilesTest::SetUp();
        Geo::SetMemoryAllocator(&m_Recording);
    }
    void TearDown() override
    {
        // The record goes while the recording allocator is still installed, since its blocks were
        // allocated through it. The base allocator comes back before the base tear-down runs.
        m_Record.Release();
        Geo::SetMemoryAllocator(&m_Allocator);
        gitest::GIFilesTest::TearDown();
    }
    // Forwards to m_Allocator, which is why the tests read live counts from m_Allocator but sizes
    // and freed labels from here.
    gitest::RecordingAllocator m_Recording{&m_Allocator};
    RadiosityData m_Record;
};

// The provider is a plain function without a context argument, so the value it returns has to live
// in a global that the test can change.
int g_ColorSpace = kGammaColorSpace;
int ActiveColorSpace()
{
    return g_ColorSpace;
}
} // namespace

TEST_F(GIRadiosity, MaterialBuffersNeedTheCore)
{
    ASSERT_TRUE(LoadSystem(m_Record));
    FreeRadSystemCore(&m_Record.m_RadiosityCore);
    // Counted after the core is freed, so an unchanged count below means the refused call left no
    // block behind.
    const size_t live = m_Allocator.LiveCount();
    int32_t width = 0, height = 0;
    EXPECT_FALSE(m_Record.GetTextureSize(width, height));
    EXPECT_FALSE(m_Record.EnsureMaterialBuffers());
    EXPECT_EQ(m_Allocator.LiveCount(), live);
    EXPECT_EQ(m_Record.m_DynamicMaterialWorkspace, nullptr);
    EXPECT_EQ(m_Record.m_AlbedoTextureData, nullptr);
}

TEST_F(GIRadiosity, MaterialBuffersOfASystemAndTheirRelease)
{
    ASSERT_TRUE(LoadSystem(m_Record));
    ASSERT_TRUE(m_Record.EnsureMaterialBuffers());
    int32_t width = 0, height = 0;
    ASSERT_TRUE(m_Record.GetTextureSize(width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    for (void* image : {m_Record.m_AlbedoTextureData, m_Record.m_EmissiveTextureData})
    {
        ASSERT_NE(image, nullptr);
        // 64 x 32 texels of 4 bytes are 8192 bytes.
        EXPECT_EQ(m_Recording.SizeOf(image), 8192u);
        const uint8_t* bytes = static_cast<const uint8_t*>(image);
        EXPECT_EQ(std::count(bytes, bytes + 8192, 0), 8192);
    }
    // Made again, the buffers replace the old ones.
    ASSERT_TRUE(m_Record.EnsureMaterialBuffers());

    // Cleared after the second call, which freed the first set of buffers; their labels would
    // otherwise appear twice in the list.
    m_Recording.m_Freed.clear();
    m_Record.Release();
    // The objects in the order the record holds them, then the buffers.
    const std::vector<std::string> order = {"InputWorkspace", "visibilityData", "RadSystemCore",
                                            "ClusterAlbedoWorkspaceMaterialData", "GeoRGBXTexture",
                                            "dynamicMaterialWorkspace", "albedoBuffer", "emissiveBuffer",
                                            "albedoTextureData", "emissiveTextureData"};
    std::vector<std::string> seen;
    // Labels outside the list are passed over, so other blocks freed along the way do not matter,
    // but a listed label freed twice or out of turn does.
    for (const std::string& label : m_Recording.m_Freed)
        if (std::find(order.begin(), order.end(), label) != order.end())
            seen.push_back(label);
    EXPECT_EQ(seen, order);
    EXPECT_EQ(m_Record.m_InputWorkspace, nullptr);
    EXPECT_EQ(m_Record.m_TexelRegionMap, nullptr);
    EXPECT_EQ(m_Record.m_EmissiveBuffer, nullptr);
    // Zero live blocks also shows that the buffers replaced by the second call were freed.
    EXPECT_EQ(m_Allocator.LiveCount(), 0u) << m_Allocator.LiveLabels();
}

TEST_F(GIRadiosity, EmissiveColourReachesTheKitLinearInEitherColourSpace)
{
    ASSERT_TRUE(LoadSystem(m_Record));
    Hash128 material(0x1234, 0x5678);
    EXPECT_FALSE(SetSystemEmissiveColour(material, nullptr, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)));
    for (int space : {kGammaColorSpace, kLinearColorSpace})
    {
        g_ColorSpace = space;
        SetActiveColorSpaceProvider(&ActiveColorSpace);
        // Dropped in each round, so the mean read below cannot be the colour left by the previous
        // colour space.
        m_Record.ReleaseMaterialBuffers();
        // The buffers are made on demand.
        ASSERT_TRUE(SetSystemEmissiveColour(material, &m_Record, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f))) << space;
        float mean[3] = {};
        ASSERT_TRUE(Enlighten::GetEmissiveBufferMean(m_Record.m_EmissiveBuffer, mean));
        // The sRGB value 0.5 is ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.214 in linear light. The same
        // number is expected in both rounds, so the active colour space must not change the
        // result.
        for (float channel : mean)
            EXPECT_NEAR(channel, 0.214f, 0.001f) << space;
        EXPECT_TRUE(m_Allocator.SawLabel("Enlighten::CalcMaterialGuidsLookupWorkspaceSize (radData->materialData) 16"));
    }
    SetActiveColorSpaceProvider(nullptr);
    // Without material data nothing can be set.
    FreeClusterAlbedoWorkspaceMaterialData(&m_Record.m_MaterialData);
    m_Record.ReleaseMaterialBuffers();
    EXPECT_FALSE(SetSystemEmissiveColour(material, &m_Record, ColorRGBAf(1, 1, 1, 1)));
}

TEST(GIOutputFormat, SelectedByTheDevice)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.supportsTextureFormat[22];
    for (bool supported : {false, true})
    {
        caps.supportsTextureFormat[22] = supported;
        SelectGIOutputFormat();
        EXPECT_EQ(GetGIOutputFormat(), supported ? 22 : 4);
        EXPECT_EQ(IsGIOutputFormatRGB9e5(), supported);
    }
    caps.supportsTextureFormat[22] = saved;
    // The format is chosen when this is called, so restoring the capability alone would leave the
    // last loop round's choice in place for later tests.
    SelectGIOutputFormat();
}

TEST_F(GIRadiosity, OutputTexturesAndAtlasedSystems)
{
    ASSERT_TRUE(LoadSystem(m_Record));
    // The updater hands the kit the destination, writes nothing itself.
    std::vector<uint32_t> irradiance(64 * 32, 0), directionality(64 * 32, 0);
    // Slot 0 is irradiance and slot 1 directionality. The row length is 64 texels x 4 bytes = 256,
    // matching the one uint32_t per texel in the vectors above.
    OrvexGPUTextureUpdater* updaters[2] = {OrvexGPUTextureUpdater::Create(), OrvexGPUTextureUpdater::Create()};
    void* destinations[2] = {irradiance.data(), directionality.data()};
    const int32_t types[2] = {Enlighten::kOutputTextureTypeRgb9e5, Enlighten::kOutputTextureTypeRgbm};
    for (int i = 0; i < 2; ++i)
    {
        updaters[i]->m_TextureType = types[i];
        updaters[i]->m_RowBytes = 64 * 4;
        updaters[i]->m_Width = 64;
        updaters[i]->m_Height = 32;
        updaters[i]->m_Destination = destinations[i];
        updaters[i]->m_OutputIndex = i;
        EXPECT_EQ(updaters[i]->GetTextureDataPointer(), destinations[i]);
        EXPECT_EQ(updaters[i]->GetRowBytes(), 256);
        EXPECT_EQ(updaters[i]->GetDestinationOffset(), 0);
        EXPECT_TRUE(updaters[i]->CanWrite());
        EXPECT_TRUE(updaters[i]->IsTextureType(types[i]));
        EXPECT_FALSE(updaters[i]->IsTextureType(types[1 - i]));
    }
    Enlighten::IGpuTexture* outputs[2] = {OrvexGPUTexture::Create(updaters[0]), OrvexGPUTexture::Create(updaters[1])};
    EXPECT_EQ(outputs[1]->GetUpdater(), updaters[1]);

    HLRTManager* manager = new ("HLRTManager") HLRTManager(Enlighten::UpdateManagerProperties(), false);
    Enlighten::CpuSystem* system = manager->AllocateSystem(m_Record.m_InputWorkspace, m_Record.m_VisibilityData, 1);
    // The manager returns the kit's base type; the cast shows that its own subclass, which can
    // hold an atlas record, was allocated.
    AtlasedSystem* atlased = dynamic_cast<AtlasedSystem*>(system);
    ASSERT_NE(atlased, nullptr);
    EXPECT_TRUE(m_Allocator.SawLabel("AtlasedSystem"));
    GIAtlasRecord atlas;
    // Set by hand, one for each of the two outputs, because this test builds the record itself.
    // Slot 2 gets the odd values 7 and 9, so that a write by the solve to a slot that is not an
    // output would be noticed.
    atlas.m_ReferenceCount = 2;
    atlas.m_Dirty[2] = 7;
    atlas.m_Written[2] = 9;
    atlased->m_AtlasRecord = &atlas;
    atlased->SetSolutionSpaces(
        Enlighten::AllocateSystemSolutionSpace(m_Record.m_RadiosityCore, outputs, Enlighten::kIrradianceFormatRgb9e5));
    ASSERT_NE(atlased->GetSolutionSpace(), nullptr);
    ASSERT_TRUE(manager->AddSystem(system));

    // Nothing pending: the record stays as it is.
    atlased->UpdateOutputs();
    EXPECT_EQ(atlas.m_Dirty[0], 0);
    // Up to here nothing has been solved; these two calls make the outputs pending and bring them
    // to the record, which the flags below report.
    manager->UpdateAll();
    manager->Update();
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ(atlas.m_Dirty[slot], 1) << slot;
        EXPECT_EQ(atlas.m_Written[slot], atlased->GetSolutionSpace()->IsOutputWritten(slot) ? 1 : 0) << slot;
        EXPECT_EQ(atlas.m_Written[slot], 1) << slot;
    }
    EXPECT_EQ(atlas.m_Dirty[2], 7);
    EXPECT_EQ(atlas.m_Written[2], 9);
    // The kit wrote the texels at the destination through the updater.
    EXPECT_NE(directionality[0], 0u);

    // Destroying the system gives back both of its references.
    manager->RemoveSystem(system->GetGuid(), 0);
    EXPECT_EQ(atlas.m_ReferenceCount.load(), 0);
    manager->Release();
    EXPECT_TRUE(m_Allocator.SawLabel("HLRTManager"));
    // The manager's own block must be the last one freed, after everything it owns.
    EXPECT_EQ(m_Recording.m_Freed.back(), "HLRTManager this");
}
