// Sampler settings and the texture base: what reaches the device for a
// record (anisotropy limits, NPOT clamping, filter downgrades), what the
// stored record keeps, and the engine-wide texture state (setters that only
// apply on change, consistency clamps, the master limit, anisotropic modes,
// the texture-id map and the device layer's reload).

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Textures/GLTextureSettings.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesWiring.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

class TextureSamplerTest : public TextureFixture
{
};

std::string Params(TextureID id, int32_t dimension, int32_t filter, int32_t wrap, int32_t aniso, float bias)
{
    // The fixed text takes 60 characters, seven integers at most 11 each and the bias at most 12,
    // so the longest line still fits and is not cut.
    char line[160];
    std::snprintf(line, sizeof(line), "SetTextureParams(id=%d, dim=%d, filter=%d, wrap=%d %d %d, aniso=%d, bias=%g)",
                  id, dimension, filter, wrap, wrap, wrap, aniso, bias);
    return line;
}

TEST_F(TextureSamplerTest, AnisotropyIsBoundedByTheGlobalLimitsAndOffWithoutFiltering)
{
    struct Case
    {
        int32_t filter, aniso, minimum, maximum, sent;
    };
    // Filter 0 sends 1 even for a level of 16. With filtering on, the level is pulled into the
    // range: 4 and 1 rise to 9, 32 drops to 16, and 8 lies inside 1 to 16 and passes unchanged.
    const Case cases[] = {
        {0, 16, 1, 16, 1}, {2, 0, 1, 16, 1}, {1, 4, 9, 16, 9}, {1, 32, 9, 16, 16}, {1, 1, 9, 16, 9}, {2, 8, 1, 16, 8},
    };
    for (const Case& c : cases)
    {
        // The limits are static and shared by all settings, so each case sets its own pair before
        // it applies the record.
        GLTextureSettings::SetGlobalAnisoLimits(c.minimum, c.maximum);
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        device.log.clear();
        settings.Apply(device, 7, kTexDim2D, true, 0, 2, false);
        ASSERT_EQ(device.log.size(), 1u);
        EXPECT_EQ(device.log[0], Params(7, 2, c.filter, 0, c.sent, 0.0f)) << c.filter << " " << c.aniso;
    }
}

TEST_F(TextureSamplerTest, NonPowerOfTwo2DTexturesClampOnlyOnRestrictedDevices)
{
    struct Case
    {
        int32_t npotLevel, dimension;
        bool npot;
        int32_t wrap;
    };
    // Wrap 1 is sent only when three things meet: a 2D dimension, a size that is not a power of
    // two, and a support level below 2. Each of the last three cases breaks one of them and keeps
    // wrap 0.
    const Case cases[] = {{1, kTexDim2D, true, 1}, {0, kTexDim2D, true, 1}, {1, kTexDimCube, true, 0},
                          {2, kTexDim2D, true, 0}, {1, kTexDim2D, false, 0}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npotSupport = c.npotLevel;
        GLTextureSettings settings;
        device.log.clear();
        settings.Apply(device, 3, c.dimension, false, 0, 2, c.npot);
        EXPECT_EQ(device.log.at(0), Params(3, c.dimension, 1, c.wrap, 1, 0.0f));
        // The clamp affects only what is sent. The record keeps the wrap mode it was given, so a
        // clamp forced by the device never ends up in the settings.
        EXPECT_EQ(settings.m_WrapMode, 0);
    }
}

TEST_F(TextureSamplerTest, FormatsTheDeviceCannotFilterFallBackToPoint)
{
    GetGraphicsCaps().hasFloatTextureFiltering = false;
    GetGraphicsCaps().hasHalfTextureFiltering = true;
    GLTextureSettings settings;
    settings.m_FilterMode = 2;
    // Unlike the wrap clamp, this call changes the record itself. The first two formats must leave
    // 2 in place, so that the drop to 0 can come only from the float format.
    settings.InvalidateFilterForFormat(kTexFormatRGBAHalf);
    EXPECT_EQ(settings.m_FilterMode, 2);
    settings.InvalidateFilterForFormat(kTexFormatARGB32);
    EXPECT_EQ(settings.m_FilterMode, 2);
    settings.InvalidateFilterForFormat(kTexFormatRGBAFloat);
    EXPECT_EQ(settings.m_FilterMode, 0);

    // Render-texture depth (1) needs half and depth filtering.
    GetGraphicsCaps().hasDepthTextureFiltering = false;
    // The float format left the filter at 0, so it is raised again here; otherwise the next check
    // could not tell a kept filter from a lowered one.
    settings.m_FilterMode = 1;
    settings.InvalidateFilterForRenderTextureFormat(2);
    EXPECT_EQ(settings.m_FilterMode, 1);
    settings.InvalidateFilterForRenderTextureFormat(1);
    EXPECT_EQ(settings.m_FilterMode, 0);
}

TEST_F(TextureSamplerTest, OutOfRangeGlobalLimitsAreReportedAndStillStored)
{
    LogCapture logs;
    GLTextureSettings::SetGlobalAnisoLimits(0, 20);
    // Neither limit is ever set to -5, so reading 0 and 20 back shows that the getter wrote both
    // arguments.
    int32_t minimum = -5, maximum = -5;
    GLTextureSettings::GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 20);
    EXPECT_EQ(logs.Count("gUserMinAniso < 1"), 1);
    EXPECT_EQ(logs.Count("gUserMaxAniso > 16"), 1);
}

// A stored record without "m_MipBias".
struct SettingsWithoutBias
{
    // These values differ from what a default record sends (filter 1, wrap 0, anisotropy 1), so a
    // read that copied nothing would be noticed.
    int32_t m_FilterMode = 0;
    int32_t m_Aniso = 5;
    int32_t m_WrapMode = 1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

TEST_F(TextureSamplerTest, AMissingFieldKeepsItsValueInTheConvertingRead)
{
    SettingsWithoutBias old;
    StoredObject stored(old, "GLTextureSettings");
    ASSERT_TRUE(stored.written);
    GLTextureSettings settings;
    // Set before the read and different from the default bias of 0, so the last check can tell a
    // kept value from one reset to its default.
    settings.m_MipBias = -0.5f;
    stored.ReadInto(settings, 0, "GLTextureSettings");
    EXPECT_EQ(settings.m_FilterMode, 0);
    EXPECT_EQ(settings.m_Aniso, 5);
    EXPECT_EQ(settings.m_WrapMode, 1);
    EXPECT_EQ(settings.m_MipBias, -0.5f);
}

class TextureBaseTest : public TextureFixture
{
protected:
    Texture2D* MakeInitialized(int32_t width = 16, int32_t height = 16)
    {
        Texture2D* texture = MakeTexture();
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer. After a failed initialization the texture is still
        // returned.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        return texture;
    }
};

TEST_F(TextureBaseTest, SettersApplyOnlyAChangedValue)
{
    Texture2D* texture = MakeInitialized();
    device.log.clear();
    // The five calls repeat the values the new texture already holds, so none of them may reach
    // the device.
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(1);
    texture->SetMipMapBias(0.0f);
    texture->SetWrapMode(0);
    texture->SetStoredColorSpaceApply(0);
    EXPECT_TRUE(device.log.empty());
    texture->SetWrapMode(1);
    texture->SetMipMapBias(0.25f);
    ASSERT_EQ(device.log.size(), 2u);
    // The line for the bias also carries wrap 1 from the call before it: each apply sends the
    // whole record, not just the changed field.
    EXPECT_EQ(device.log[1], Params(texture->GetTextureID(), 2, 1, 1, 1, 0.25f));
}

TEST_F(TextureBaseTest, ConsistencyClampsFilterAndWrapModes)
{
    struct Case
    {
        int32_t filter, wrap, filterAfter, wrapAfter;
    };
    // Filter modes are held to 0 to 2 and wrap modes to 0 to 1. Values above go to the top (7 to
    // 2, 5 to 1), negative ones to 0, and the last case is already valid and stays.
    const Case cases[] = {{7, 5, 2, 1}, {-1, -3, 0, 0}, {2, 1, 2, 1}};
    Texture2D* texture = MakeInitialized();
    for (const Case& c : cases)
    {
        // Writing straight into the record goes around the setters, so CheckConsistency has to do
        // the clamping by itself.
        texture->GetSettings().m_FilterMode = c.filter;
        texture->GetSettings().m_WrapMode = c.wrap;
        texture->CheckConsistency();
        EXPECT_EQ(texture->GetSettings().m_FilterMode, c.filterAfter);
        EXPECT_EQ(texture->GetSettings().m_WrapMode, c.wrapAfter);
    }
}

// A texture without pixels that is not readable: nothing to reload.
struct NotReadable
{
    // This is the only field in the stored data, so the texture read from it gets neither a size
    // nor pixels.
    bool m_IsReadable = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_IsReadable, "m_IsReadable");
    }
};

TEST_F(TextureBaseTest, MasterLimitChangeReuploadsTexturesWithData)
{
    Texture2D* reloadable = MakeInitialized();
    Texture2D* dropped = MakeTexture();
    NotReadable old;
    StoredObject stored(old, "Texture2D");
    stored.Read([&](TypeTreeMatchingReader& reader) { dropped->TransferMatchingRead(reader); });
    ASSERT_FALSE(dropped->HasReloadableData());

    device.log.clear();
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    const std::vector<std::string> uploads = Calls("UploadTexture2D(");
    ASSERT_EQ(uploads.size(), 1u);
    // Finding the text at position 0 makes it a prefix test, and the comma after the id keeps an
    // id such as 1 from matching 12.
    EXPECT_EQ(uploads[0].find("UploadTexture2D(id=" + std::to_string(reloadable->GetTextureID()) + ","), 0u);

    device.log.clear();
    // Passing the limit already in force uploads nothing, even with the second argument true.
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_TRUE(device.log.empty());
}

TEST_F(TextureBaseTest, AnisotropicModesReapplyEveryTexture)
{
    Texture2D* texture = MakeInitialized();
    texture->SetAnisoLevel(4);
    device.log.clear();
    // A pair of -1 sends nothing at this point; the parameters go out again only once a mode is
    // set below.
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    EXPECT_TRUE(device.log.empty());

    Texture::SetAnisoFilteringMode(2);
    // The texture asks for 4, but mode 2 raises the lower bound to 9. The log is not cleared
    // between the steps, so back() picks the newest call.
    EXPECT_EQ(Calls("SetTextureParams(").back(), Params(texture->GetTextureID(), 2, 1, 0, 9, 0.0f));
    Texture::SetAnisoFilteringMode(0);
    EXPECT_EQ(Calls("SetTextureParams(").back(), Params(texture->GetTextureID(), 2, 1, 0, 1, 0.0f));
    Texture::SetAnisoFilteringMode(2);
    Texture::SetGlobalAnisotropicFilteringLimits(5, 8);
    // The new lower bound replaces the 9 of mode 2, so the texture's level of 4 is now lifted to
    // 5.
    EXPECT_EQ(Calls("SetTextureParams(").back(), Params(texture->GetTextureID(), 2, 1, 0, 5, 0.0f));
}

TEST_F(TextureBaseTest, UploadEntersTheTextureUnderItsIdUntilDestroyed)
{
    Texture2D* texture = MakeInitialized();
    // The id is copied now because the texture can't be asked for it once it has been destroyed.
    const TextureID id = texture->GetTextureID();
    ASSERT_NE(id, 0);
    // Initialization already gives the texture an id, but the map learns of it only with
    // UploadToGfxDevice.
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    texture->UploadToGfxDevice();
    EXPECT_EQ(Texture::FindTextureByID(id), texture);
    Destroy(texture);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
}

TEST_F(TextureBaseTest, StreamedTextureWithoutPendingUploadReportsMissingData)
{
    Texture2D* texture = MakeInitialized();
    texture->GetStreamData().path = "archive:/CAB-1/CAB-1.resS";
    LogCapture logs;
    device.log.clear();
    texture->AwakeAfterLoad(0);
    EXPECT_EQ(logs.Count("No texture data available. Please mark the texture readable or don't instantiate it."), 1);
    EXPECT_TRUE(Calls("UploadTexture2D(").empty());
    // The missing data stops the upload but not the registration: the texture can still be found
    // by its id.
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
}

TEST_F(TextureBaseTest, DeviceReloadAndIdTableGoThroughTheInstalledHooks)
{
    InstallTexturesWiring();
    ResetGfxDeviceLeastFormCounts();
    Texture2D* texture = MakeInitialized();
    device.log.clear();
    ReloadGfxResources(4);
    // A count of 0 shows that the installed hook took the reload; the single upload is its visible
    // effect.
    EXPECT_EQ(GetGfxDeviceLeastFormCounts().reloadAllTextures, 0);
    EXPECT_EQ(Calls("UploadTexture2D(").size(), 1u);

    texture->UploadToGfxDevice();
    // Releasing the table forgets the entry while the texture lives on. A new table starts without
    // it, so the texture must be uploaded again before it can be found.
    GetGfxDeviceHooks().releaseTextureIdTable();
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), nullptr);
    GetGfxDeviceHooks().createTextureIdTable();
    texture->UploadToGfxDevice();
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    EXPECT_EQ(GetGfxDeviceLeastFormCounts().createTextureIdTable, 0);
    // The hooks are global, so the ones installed above are taken out again. The checks before
    // this line are EXPECTs, which let a failing test still get here.
    SetGfxDeviceHooks(nullptr);
}

TEST_F(TextureBaseTest, RenamingPassesTheNewNameToTheDevice)
{
    Texture2D* texture = MakeInitialized();
    device.log.clear();
    texture->SetName("Grass");
    texture->SetName("Grass");
    // Comparing the whole log shows that the second call, with the same name, sent nothing.
    EXPECT_EQ(device.log, std::vector<std::string>{"SetTextureName(" + std::to_string(texture->GetTextureID()) +
                                                   ", Grass)"});
}
} // namespace
