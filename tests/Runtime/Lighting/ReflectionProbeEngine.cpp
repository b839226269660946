/*
 * Starts and stops the engine for the reflection probe checks and makes the probes they update.
 * The state lives in the engine's global managers, so the start has to succeed before a probe is
 * made, and the stop comes last. The start runs in a fixed order: core and options, then the
 * object store and its resources when a data folder is given, then engine, graphics, settings
 * managers and player loop.
 */
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// A settings manager at the defaults a fresh one has, in its slot.
template<class T>
T* MakeManager(int32_t slot)
{
    T* manager = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (manager == nullptr)
        return nullptr;
    // The defaults go in before the manager is published, so the slot does not receive one that is
    // still unset. When creation fails, the slot is left untouched.
    manager->Reset();
    SetManagerInContext(slot, manager);
    return manager;
}
// The shaders of the data folder's extra resources the probe's work looks
// up by name (the cube copy, blur and blend shaders, the gradient skybox and
// the canvases' default shader), listed as a game's shader map lists them:
// by the builder's path ids.
void ListExtraShaders(ScriptMapper* mapper)
{
    // Null arrives here when MakeManager could not create the mapper.
    if (mapper == nullptr)
        return;
    for (const int64_t pathID : {10304, 10305, 10306, 10312, 10317})
    {
        // Needs the persistent object store, which the start creates before it gets here whenever
        // a data folder is given.
        const int32_t id =
            GetPlayerPersistentObjectStore()->GetInstanceIDFromPathAndPathID("resources/orvex_builtin_extra", pathID);
        // The cast gives null both for a failed load and for an object of another type; such an
        // entry is left out and the rest are still listed.
        if (Shader* shader = dynamic_cast<Shader*>(LoadObjectByInstanceID(id)))
            mapper->GetShaders().Add(PPtr<Shader>(shader), CoreString(shader->GetName()));
    }
}
} // namespace

bool PrintProbeCheckLog(LogType type, const char* format, va_list args)
{
    // Longer messages are cut to 1023 characters plus the terminator.
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    // Keeps each message on one output line: "a\nb\n" becomes "a b " here and "a b" after the trim
    // below. The trim stops at length 0, so an empty text is never indexed.
    for (char* c = text; *c != '\0'; ++c)
        if (*c == '\n')
            *c = ' ';
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n)
        text[n - 1] = '\0';
    std::printf("log %d %s\n", int(type), text);
    return false;
}

bool StartProbeCheckEngine(int argc, const char* const* argv, const char* dataFolder)
{
    InitializePlayerCore();
    // Comes before the graphics start, since "-nographics" decides which device is made.
    ParseCommonCommandLineOptions(argc, argv);
    if (dataFolder != nullptr)
    {
        SetFileSystemCurrentDirectory(dataFolder);
        // A store that already exists is kept.
        if (GetPlayerPersistentObjectStore() == nullptr)
            CreatePlayerPersistentObjectStore();
        LoadDefaultResources(dataFolder);
    }
    InitializeEngine();
    // The device, the shared vertex formats, the global shading context, the
    // job system and the built-in shaders' defaults.
    if (!InitializeEngineGraphics())
    {
        std::fprintf(stderr, "error: the engine's graphics did not start\n");
        return false;
    }
    MakeManager<TimeManager>(kTimeManagerSlot);
    MakeManager<GraphicsSettings>(kGraphicsSettingsSlot);
    QualitySettings* quality = MakeManager<QualitySettings>(kQualitySettingsSlot);
    if (quality == nullptr || quality->m_QualitySettings.empty())
        return false;
    // Set on every level, so the result does not depend on which one is current.
    for (QualitySetting& level : quality->m_QualitySettings)
        level.realtimeReflectionProbes = true;
    MakeManager<RenderSettings>(kRenderSettingsSlot);
    if (dataFolder != nullptr)
        ListExtraShaders(MakeManager<ScriptMapper>(kScriptMapperSlot));
    SetPlayerLoopActive(true);
    // The frame's render step reaches the probes through the render
    // manager's off-screen cameras (the display rendering's first step).
    if (GetPlayerLoopHookTable()[PlayerLoopSlot::Render] == nullptr)
    {
        std::fprintf(stderr, "error: the frame has no render step\n");
        return false;
    }
    // Callers dereference the manager without a check once the start has returned true.
    return GetReflectionProbes() != nullptr;
}

void StopProbeCheckEngine(bool finalCleanup)
{
    // The pooled targets are released while the manager and the device still exist, hence before
    // the engine cleanup.
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->ReleaseFreeRealtimeTargets(true);
    CleanupEngine();
    ShutdownJobSystem();
    if (finalCleanup)
        PlayerFinalCleanup();
}

ReflectionProbe* MakeScriptedRealtimeProbe(const char* name, const Vector3f& position, int32_t resolution,
                                           int32_t timeSlicing)
{
    // The null entry ends the list, as no count is passed.
    const char* classes[] = {"Transform", "ReflectionProbe", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString(name), classes);
    if (gameObject == nullptr)
        return nullptr;
    static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
    ReflectionProbe* probe =
        static_cast<ReflectionProbe*>(gameObject->QueryComponentByType(ReflectionProbe::GetTypeStatic()));
    if (probe == nullptr)
        return nullptr;
    probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
    probe->SetMode(kReflectionProbeModeRealtime);
    probe->SetResolution(resolution);
    probe->SetTimeSlicingMode(timeSlicing);
    const GfxDevice& device = GetGfxDevice();
    // HDR is only ever switched off here; where the format is supported, the probe keeps the
    // setting it was created with.
    if (!GetGraphicsCaps().supportsRenderTextureFormat[device.GetDefaultHDRRenderTextureFormat()])
        probe->SetHDR(false);
    return probe;
}
