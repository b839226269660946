#pragma once

// The object world on the recording device with a time manager (frame 0)
// and dynamic fonts of DejaVu Sans (the fonts-dejavu-core package's files,
// ORVEX_TEST_FONT_DIR): each woken over a fresh texture, all destroyed at the
// end of the test, after the text mesh generators.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/EngineFixture.h"
#include "Support/Scratch.h"

class DynamicFontTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 16384;
        GetGraphicsCaps().usesImageForTextureUpdates = false;
        m_Previous = GetMainGfxDevice();
        m_Device.keepSubUploads = true;
        m_Device.keepHandedOverUploads = true;
        m_Device.SetRenderer(kGfxRendererD3D11);
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        EngineFixture::SetUp();
        m_Time = static_cast<TimeManager*>(
            Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kTimeManagerSlot, m_Time);
    }
    void TearDown() override
    {
        ClearTextMeshGeneratorCache();
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroyAndFreeObject(m_Time);
        m_Fonts.DestroyAll();
        m_Textures.DestroyAll();
        EngineFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_Previous);
        SetMainGfxDevice(m_Previous);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // A woken dynamic font of DejaVu Sans over a fresh texture.
    Font* MakeFont(int32_t size = 16, int32_t padding = 1)
    {
        Texture2D* texture = m_Textures.Make();
        texture->Reset();
        Font* font = m_Fonts.Make();
        font->Reset();
        font->SetFontSize(size);
        font->SetTexture(PPtr<Texture>(texture));
        FontImpl& impl = font->GetImpl();
        impl.convertCase = kDynamicFontConvertCase;
        impl.characterPadding = padding;
        const std::string bytes = testsupport::ReadFile(std::string(ORVEX_TEST_FONT_DIR) + "/DejaVuSans.ttf");
        for (char c : bytes)
            impl.fontData.push_back(c);
        font->AwakeAfterLoad(0);
        return font;
    }

    TimeManager* m_Time = nullptr;
    gfxtest::TestGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GraphicsCaps m_SavedCaps;
    settingstest::ProducedObjects<Font> m_Fonts;
    settingstest::ProducedObjects<Texture2D> m_Textures;
};
