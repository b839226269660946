#include "Runtime/PlayerLoop/PlayerLoopHooks.h"

#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"

namespace
{
// Time 0 and frame 0 while no time manager is loaded.
double FixedTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedTime() : 0.0;
}

double FrameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameTime() : 0.0;
}

double CurTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int32_t FrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

const DelayedCallTimeHooks kTimeHooks = {&FixedTime, &FrameTime, &CurTime, &FrameCount};

// The build settings' scene list; an empty list while no build settings are
// loaded.
int32_t SceneIndex(const char* name)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr && name != nullptr ? settings->GetSceneIndex(CoreString(name)) : -1;
}

uint32_t SceneCount()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

bool SceneAt(int32_t index, CoreString& scenePath, CoreString& levelFile)
{
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr || index < 0 || static_cast<uint32_t>(index) >= settings->GetSceneCount())
        return false;
    scenePath = settings->GetScenePath(index);
    levelFile = settings->GetLevelFileName(index);
    return true;
}

// Another installer fills the store's members of the same record: only the
// scene-list and load-time-method members are touched.
void SetSceneListHooks(bool installed)
{
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    hooks.getSceneIndex = installed ? &SceneIndex : nullptr;
    hooks.getSceneCount = installed ? &SceneCount : nullptr;
    hooks.getScene = installed ? &SceneAt : nullptr;
    hooks.executeLoadTimeMethods = installed ? &ExecuteLoadTimeMethodsAfterSceneLoad : nullptr;
    SetSceneLoadingHooks(hooks);
}
} // namespace

void InstallPlayerLoopHooks()
{
    SetDelayedCallTimeHooks(&kTimeHooks);
    SetSceneListHooks(true);
}

void UninstallPlayerLoopHooks()
{
    SetDelayedCallTimeHooks(nullptr);
    SetSceneListHooks(false);
}
