// The settings managers of "globalgamemanagers" read from bytes by the
// binary reader. The first byte picks the class; the rest is the stored
// data. Whatever the data: the manager read from it writes data that reads
// back to the same writing, the loaded values keep the load's corrections
// (six stack-trace kinds, colour space 0..1, no fullscreen mode 0, sorted
// tables, the shader map in instance-id order, quality levels clamped with
// the current index inside them), and the load-time lists run without
// leaving their lists; the splash sequence over a loaded player settings'
// logo list walks each entry once and ends (never past the list); the 2D
// settings keep every stored value inside its setter's clamp, a finite
// gravity and 32 matrix rows; the cluster inputs keep their stored types
// and indices, out of range ones too (read as custom or as defaults); the
// network manager's send rate is finite.

#include <cmath>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/SplashScreen.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
const RuntimeTypeRecord* const* SettingsClasses()
{
    static const RuntimeTypeRecord* const s_Classes[] = {
        &PlayerSettings::GetTypeStatic(),    &BuildSettings::GetTypeStatic(),
        &ResourceManager::GetTypeStatic(),   &RuntimeInitializeOnLoadManager::GetTypeStatic(),
        &InputManager::GetTypeStatic(),      &GraphicsSettings::GetTypeStatic(),
        &QualitySettings::GetTypeStatic(),   &ScriptMapper::GetTypeStatic(),
        &Physics2DSettings::GetTypeStatic(), &ClusterInputManager::GetTypeStatic(),
        &NetworkManager::GetTypeStatic()};
    return s_Classes;
}
constexpr int kSettingsClassCount = 11;

struct SettingsHolder
{
    explicit SettingsHolder(int which)
        : object(Object::Produce(SettingsClasses()[which], 0, kMemBaseObject, kObjectCreateRegisterLocked))
    {
    }
    ~SettingsHolder() { DestroyAndFreeObject(object); }
    SettingsHolder(const SettingsHolder&) = delete;
    SettingsHolder& operator=(const SettingsHolder&) = delete;
    Object* object;
};

// Each splash update sees a clock far past any phase.
double s_SplashNow = 0.0;
double SplashClock()
{
    return s_SplashNow;
}

// The loaded logo list through the splash sequence: every update ends the
// current phase, so the sequence walks the entries one by one, fades out
// and finishes within the list's length and two more updates.
void RunSplash(PlayerSettings& player)
{
    SetManagerInContext(kPlayerSettingsSlot, &player);
    SetSplashScreenClock(&SplashClock);
    ResetSplashScreen();
    s_SplashNow = 0.0;
    BeginSplashScreen();
    const size_t logos = player.m_SplashScreen.m_SplashScreenLogos.size();
    for (size_t step = 0; step < logos + 2 && GetSplashScreenState() != kSplashScreenFinished; ++step)
    {
        s_SplashNow += 1e300;
        UpdateSplashScreen();
        FUZZ_CHECK(GetSplashScreenSequence().logoIndex >= 0 && size_t(GetSplashScreenSequence().logoIndex) <= logos);
    }
    FUZZ_CHECK(GetSplashScreenState() == kSplashScreenFinished);
    ResetSplashScreen();
    SetSplashScreenClock(nullptr);
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
}

int s_Errors = 0;

void CountErrors(const LogEntry& entry)
{
    FuzzAbortOnAssert(entry);
    if (entry.mode & kLogModeAnyError)
        ++s_Errors;
}

void Setup()
{
    Initialize();
    SetLogEntryListener(&CountErrors);
    // Refused build settings end nothing here: the read stops.
    SetBuildSettingsExitHandler([](int32_t) {});
}

void CheckLoaded(Object& object)
{
    if (NetworkManager* network = dynamic_cast<NetworkManager*>(&object))
        FUZZ_CHECK(std::isfinite(network->GetSendRate()));
    if (PlayerSettings* player = dynamic_cast<PlayerSettings*>(&object))
    {
        player->CheckConsistency();
        FUZZ_CHECK(player->m_StackTraceTypes.size() == 6);
        FUZZ_CHECK(player->m_ActiveColorSpace == 0 || player->m_ActiveColorSpace == 1);
        FUZZ_CHECK(player->macFullscreenMode != 0);
        player->IsAspectRatioSupported(1280, 1024);
        RunSplash(*player);
    }
    else if (BuildSettings* build = dynamic_cast<BuildSettings*>(&object))
    {
        build->AwakeAfterLoad(0);
        const auto& hashes = build->GetRuntimeClassHashes();
        for (uint32_t i = 1; i < hashes.size(); ++i)
            FUZZ_CHECK(!(hashes[i].first < hashes[i - 1].first));
        for (uint32_t i = 0; i < build->GetSceneCount(); ++i)
            FUZZ_CHECK(build->GetSceneIndex(build->GetScenes()[i]) <= static_cast<int32_t>(i));
    }
    else if (ResourceManager* resources = dynamic_cast<ResourceManager*>(&object))
    {
        ResourceManager::range all = resources->GetAll();
        for (auto entry = all.first; entry != all.second; ++entry)
        {
            FUZZ_CHECK(resources->FindDependencies(0) == resources->FindDependencies(0));
            dynamic_array<int32_t> ids(kMemTempAlloc);
            resources->CollectDependencies(entry->second.GetInstanceID(), ids);
            FUZZ_CHECK(!ids.empty() && ids[0] == entry->second.GetInstanceID());
        }
    }
    else if (QualitySettings* quality = dynamic_cast<QualitySettings*>(&object))
    {
        quality->CheckConsistency();
        FUZZ_CHECK(quality->m_QualitySettings.size() >= 1);
        FUZZ_CHECK(quality->m_CurrentQuality >= 0 &&
                   uint32_t(quality->m_CurrentQuality) < quality->m_QualitySettings.size());
        for (const QualitySetting& level : quality->m_QualitySettings)
            FUZZ_CHECK(level.maximumLODLevel >= 0 && level.maximumLODLevel <= 7 && level.lodBias >= 0.01f &&
                       level.antiAliasing <= 8 && level.shadowCascades != 3);
        quality->AwakeAfterLoad(0);
        // Past any level count: the last level.
        quality->SetQualityLevel(INT32_MAX, true);
        FUZZ_CHECK(uint32_t(quality->GetQualityLevel()) == quality->m_QualitySettings.size() - 1);
    }
    else if (ScriptMapper* mapper = dynamic_cast<ScriptMapper*>(&object))
    {
        // A name finds one of the shaders stored under it, or none.
        const auto& entries = mapper->GetShaders().GetEntries();
        for (const NameToObjectMap::Entry& entry : entries)
        {
            const Shader* found = mapper->FindShader(entry.second.c_str());
            if (found == nullptr)
                continue;
            bool listed = false;
            for (const NameToObjectMap::Entry& other : entries)
                listed |= other.first.GetInstanceID() == found->GetInstanceID() && other.second == entry.second;
            FUZZ_CHECK(listed);
        }
        for (uint32_t i = 1; i < entries.size(); ++i)
            FUZZ_CHECK(entries[i - 1].first.GetInstanceID() <= entries[i].first.GetInstanceID());
    }
    else if (const Physics2DSettings* physics = dynamic_cast<Physics2DSettings*>(&object))
    {
        FUZZ_CHECK(std::isfinite(physics->GetGravity().x) && std::isfinite(physics->GetGravity().y));
        FUZZ_CHECK(physics->GetVelocityIterations() >= 1 && physics->GetPositionIterations() >= 1);
        for (float tunable :
             {physics->GetVelocityThreshold(), physics->GetMaxLinearCorrection(), physics->GetMaxAngularCorrection(),
              physics->GetMaxTranslationSpeed(), physics->GetMaxRotationSpeed(), physics->GetBaumgarteScale(),
              physics->GetBaumgarteTOIScale(), physics->GetTimeToSleep(), physics->GetLinearSleepTolerance(),
              physics->GetAngularSleepTolerance()})
            FUZZ_CHECK(tunable >= 0.0001f && tunable <= 1000000.0f);
        FUZZ_CHECK(physics->GetDefaultContactOffset() >= 0.0001f && physics->GetDefaultContactOffset() <= 1.0f);
        FUZZ_CHECK(physics->GetLayerCollisionMatrix().size() == 32);
    }
    else if (RuntimeInitializeOnLoadManager* methods = dynamic_cast<RuntimeInitializeOnLoadManager*>(&object))
    {
        // Without a runtime every entry's indices are still checked: at most
        // one error an entry, and nothing else.
        s_Errors = 0;
        methods->ExecuteMethodsOfPhase(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
        methods->ExecuteMethodsOfPhase(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
        const size_t listed =
            methods->m_BeforeOrvexMethodExecutionOrders.size() + methods->m_BeforeMethodExecutionOrders.size() +
            methods->m_AfterOrvexMethodExecutionOrders.size() + methods->m_AfterMethodExecutionOrders.size();
        FUZZ_CHECK(size_t(s_Errors) <= listed);
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int which = input.Take<uint8_t>() % kSettingsClassCount;
    const std::vector<uint8_t> stored = input.TakeRest();

    std::vector<uint8_t> native;
    {
        SettingsHolder first(which);
        Read(*first.object, stored, false);
        CheckLoaded(*first.object);
        native = Write(*first.object);
    }
    {
        SettingsHolder again(which);
        FUZZ_CHECK(Read(*again.object, native, false));
        FUZZ_CHECK(Write(*again.object) == native);
    }
    return 0;
}

void SeedSettings(const std::filesystem::path& folder)
{
    const RuntimeTypeRecord* const* classes = SettingsClasses();
    const char* const names[] = {"player",  "build",         "resources", "load-methods",  "input",  "graphics",
                                 "quality", "script-mapper", "physics2d", "cluster-input", "network"};
    for (uint8_t which = 0; which < kSettingsClassCount; ++which)
    {
        Object* object = Object::Produce(classes[which], 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        if (which == 0)
        {
            // Splash logos: one shorter than its 2-second phase, one longer.
            SplashScreenSettings& splash = static_cast<PlayerSettings&>(*object).m_SplashScreen;
            SplashScreenLogo logo;
            logo.logo = PPtr<Sprite>::FromInstanceID(2);
            logo.duration = 0.5f;
            splash.m_SplashScreenLogos.push_back(logo);
            logo.logo = PPtr<Sprite>::FromInstanceID(4);
            logo.duration = 3.0f;
            splash.m_SplashScreenLogos.push_back(logo);
        }
        else if (which == 1)
        {
            BuildSettings& build = static_cast<BuildSettings&>(*object);
            const CoreString scenes[] = {"Assets/Main.orvex", "Assets/Levels/Boss.orvex"};
            build.SetScenes(scenes, 2);
            build.SetVersion(kPlayerEngineVersion);
            const BuildSettings::ClassHash hashes[] = {{&GameObject::GetTypeStatic(), Hash128(1, 2)}};
            build.SetRuntimeClassHashes(hashes, 1);
        }
        else if (which == 2)
        {
            ResourceManager& resources = static_cast<ResourceManager&>(*object);
            resources.AddEntry("ui/button", PPtr<Object>::FromInstanceID(2));
            const PPtr<Object> dependencies[] = {PPtr<Object>::FromInstanceID(4)};
            resources.AddDependencies(PPtr<Object>::FromInstanceID(2), dependencies, 1);
        }
        else if (which == 3)
        {
            RuntimeInitializeOnLoadManager& methods = static_cast<RuntimeInitializeOnLoadManager&>(*object);
            methods.m_AssemblyNames.push_back("Game.dll");
            methods.m_NamespaceNames.push_back("");
            methods.m_ClassInfos.resize_initialized(1);
            methods.m_ClassInfos[0].m_ClassName = "Boot";
            methods.m_ClassMethodInfos.resize_initialized(1);
            methods.m_ClassMethodInfos[0].m_MethodName = "Start";
            methods.m_BeforeMethodExecutionOrders.push_back(0);
            methods.m_AfterMethodExecutionOrders.push_back(3);
        }
        else if (which == 8)
        {
            Physics2DSettings& physics = static_cast<Physics2DSettings&>(*object);
            physics.SetGravity(Vector2f(0.0f, -20.0f));
            physics.IgnoreLayerCollision(3, 5, true);
            physics.SetDefaultContactOffset(0.02f);
        }
        else if (which == 9)
        {
            // One input of each kind, one with an index and one with a type
            // out of range.
            ClusterInputManager& cluster = static_cast<ClusterInputManager&>(*object);
            const int32_t forms[][2] = {{0, 2}, {1, 1}, {2, 3}, {3, 0}, {40, 1}, {1, 7}};
            for (const auto& form : forms)
            {
                ClusterInput input;
                input.m_Name = "input";
                input.m_DeviceName = "Stick";
                input.m_ServerUrl = "127.0.0.1:3883";
                input.m_Index = form[0];
                input.m_Type = form[1];
                cluster.GetStoredInputs().push_back(input);
            }
        }
        else if (which == 7)
        {
            NameToObjectMap& shaders = static_cast<ScriptMapper&>(*object).GetShaders();
            shaders.Add(PPtr<Shader>::FromInstanceID(6), CoreString("Legacy Shaders/Diffuse"));
            shaders.Add(PPtr<Shader>::FromInstanceID(2), CoreString("Legacy Shaders/Diffuse"));
            shaders.Add(PPtr<Shader>::FromInstanceID(4), CoreString("Hidden/Internal-Clear"));
        }
        FuzzSeed(folder, "settings", names[which], FuzzWith(which, fuzzobjects::Write(*object)));
        if (which == 6)
        {
            // More levels than the highest level once asked for (99).
            QualitySettings& quality = static_cast<QualitySettings&>(*object);
            const QualitySetting level = quality.m_QualitySettings[0];
            while (quality.m_QualitySettings.size() < 120)
                quality.m_QualitySettings.push_back(level);
            FuzzRegression(folder, "settings", "quality-with-120-levels", FuzzWith(which, fuzzobjects::Write(*object)));
        }
        DestroyAndFreeObject(object);
    }
}
FUZZ_SEEDS(SeedSettings)
