// Realtime GI, its debug view, spherical-harmonics values and sorting layers
// from scripts (LightingSettingsFixture.cs through the engine assembly's
// public members). The GI calls run twice: without a GI module, where each
// does what a player without realtime GI does, and with a recording module
// that shows what reaches the manager and the debug object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
MonoImage* FixtureImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_LIGHTING_SETTINGS_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// The manager's and the debug object's operations, written down in order.
class RecordingGIModule : public GIModuleInterface, public GIDebugVisualisationControl
{
public:
    std::vector<std::string> calls;
    bool synchronous = false;
    bool cycle = false;
    bool paused = false;
    int32_t textureType = 3;

    bool GetSynchronousMode() const override { return synchronous; }
    void SetSynchronousMode(bool on) override
    {
        synchronous = on;
        calls.push_back(on ? "synchronous on" : "synchronous off");
    }
    bool SetEmissive(Object* renderer, const ColorRGBAf& c) override
    {
        calls.push_back(std::string("emissive ") + (renderer == nullptr ? "null " : "renderer ") +
                        std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
        return false;
    }
    bool UpdateGIMaterialsForRenderer(int32_t id) override
    {
        calls.push_back("materials " + std::to_string(id));
        return false;
    }
    void MarkEnvironmentDirty() override { calls.push_back("environment"); }
    void ResetRuntimeInputTextures() override { calls.push_back("reset inputs"); }
    GIDebugVisualisationControl* GetGIDebugVisualisationControl() override { return this; }

    void SetCycleMode(bool on) override { cycle = on; }
    bool GetCycleMode() const override { return cycle; }
    void SetCyclePaused(bool on) override { paused = on; }
    bool GetCyclePaused() const override { return paused; }
    int32_t GetTextureType() const override { return textureType; }
    void SetTextureType(int32_t type) override { textureType = type; }
    void SelectByOffset(int32_t offset) override { calls.push_back("offset " + std::to_string(offset)); }
    void SkipSystems(int32_t count) override { calls.push_back("systems " + std::to_string(count)); }
    void Reset() override { calls.push_back("reset debug"); }
};

std::string Joined(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += (text.empty() ? "" : ", ") + call;
    return text;
}

class LightingSettingsBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(FixtureImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        SetManagerInContext(kTagManagerSlot, Object::Produce(&TagManager::GetTypeStatic(), 0, kMemBaseObject,
                                                             kObjectCreateRegisterLocked));
        GetTagManager()->Reset();
        Object* lightmaps =
            Object::Produce(&LightmapSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        lightmaps->Reset();
        SetManagerInContext(kLightmapSettingsSlot, lightmaps);
    }

    void TearDown() override
    {
        SetGIModuleInterface(nullptr);
        for (int32_t slot : {kTagManagerSlot, kLightmapSettingsSlot})
            if (Object* manager = GetManagerFromTable(slot))
            {
                SetManagerInContext(slot, nullptr);
                DestroyAndFreeObject(manager);
            }
        CleanupScripting();
        StopObjectModel();
    }

    static std::string Probe(const char* method, std::vector<void*> arguments)
    {
        return MonoTestSupport::ProbeText(FixtureImage(), "OrvexLightingSettingsFixture", "Probe", method, arguments);
    }

    static std::string Case(const char* method, const char* name)
    {
        return Probe(method, {g_MonoFunctions.mono_string_new_wrapper(name)});
    }
};

// Each call with and without a realtime GI manager: what the script reads,
// and what reached the manager and its debug object.
TEST_F(LightingSettingsBindingsTest, RealtimeGICallsReachTheManagerOnlyWhenThereIsOne)
{
    const struct
    {
        const char* name;
        const char* withoutManager;
        const char* withManager;
        const char* reached;
    } cases[] = {
        {"synchronous mode", "0", "1", "synchronous on"},
        {"emissive", "ok", "ok", "emissive null 1.000000 0.500000 0.250000"},
        {"environment", "ok", "ok", "environment"},
        // A null renderer reaches the manager as id 0; without one it is
        // not looked at.
        {"materials", "ok", "ok", "materials 0"},
        // The manager's inputs first, then the debug object's texture.
        {"reset textures", "ok", "ok", "reset inputs, reset debug"},
        // played, paused, stopped: cycle mode and pause each.
        {"cycle", "00 00 00", "10 11 00", ""},
        {"texture type", "0", "4", ""},
        {"skip", "ok", "ok", "offset 3, systems -2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Case("GI", c.name), c.withoutManager);
        RecordingGIModule module;
        SetGIModuleInterface(&module);
        EXPECT_EQ(Case("GI", c.name), c.withManager);
        SetGIModuleInterface(nullptr);
        EXPECT_EQ(Joined(module.calls), c.reached);
    }
}

TEST_F(LightingSettingsBindingsTest, IndirectScaleIsClampedWithAWarningAndBothValuesLiveInTheLightingSettings)
{
    LogCapture log;
    EXPECT_EQ(Case("GI", "indirect scale"), "5 2.5 0.25");
    EXPECT_EQ(log.Count("Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000."), 1);
    EXPECT_EQ(log.Count("Clamping DynamicGI.indirectScale"), 1) << "2.5 is in range";
    const GISettings& settings = GetLightmapSettings()->GetGISettings();
    EXPECT_EQ(settings.m_IndirectOutputScale, 2.5f);
    EXPECT_EQ(settings.m_TemporalCoherenceThreshold, 0.25f);

    // Without lightmap settings the defaults are read and nothing is kept.
    Object* lightmaps = GetManagerFromTable(kLightmapSettingsSlot);
    SetManagerInContext(kLightmapSettingsSlot, nullptr);
    EXPECT_EQ(Case("GI", "indirect scale"), "1 1 1");
    SetManagerInContext(kLightmapSettingsSlot, lightmaps);
}

TEST_F(LightingSettingsBindingsTest, SphericalHarmonicsRefuseBadArraysBeforeWritingAnything)
{
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"null directions", "ArgumentNullException directions"},
        {"null results", "ArgumentNullException results"},
        // The null tests come before the empty test.
        {"no directions and null results", "ArgumentNullException results"},
        {"no directions", "9 9 9"},
        {"lengths differ", "ArgumentException: Length of the directions array and the results array must match."},
        {"clear", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
        // 1.0 added to the constant term of each channel only.
        {"ambient twice", "2 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 2"},
        // Only the constant terms, as stored (the coefficients carry the
        // basis normalisation), in every direction; alpha 1.
        {"constant", "1 2 3 1 3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Case("SH", c.name), c.expected);
    }
}

TEST_F(LightingSettingsBindingsTest, HostileArgumentsAreAnswered)
{
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        // A null name is the empty name: no such layer; the tag manager
        // names an unknown id itself.
        {"sorting layers", "0 0 0 0 named"},
        {"harmonics", "nan nan"},
        {"realtime gi", "5 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(Case("Hostile", c.name), c.expected);
    }
}

TEST_F(LightingSettingsBindingsTest, SortingLayersKeepTheTagManagersOrder)
{
    SortingLayerEntry layers[3];
    layers[0].name = "Back";
    layers[0].uniqueID = 11;
    layers[1].name = "Default";
    layers[1].uniqueID = 0;
    layers[2].name = "Front";
    layers[2].uniqueID = 22;
    GetTagManager()->ReadStoredSettings(nullptr, 0, nullptr, 0, layers, 3);
    // Values count from "Default"; a missing name is id 0; id 0 is valid;
    // an unknown id has value 0.
    EXPECT_EQ(Probe("Layers", {}), "11=Back@-1 0=Default@0 22=Front@1 22 0 1 1 0 -1 0 0");
}
} // namespace
