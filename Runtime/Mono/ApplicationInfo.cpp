/*
 * Ties one process-wide object to a start-up table entry, whose init pass creates it and whose
 * cleanup pass deletes it. The version query works without that object and reads the player
 * settings instead.
 */
#include "Runtime/Mono/ApplicationInfo.h"

#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
ApplicationInfo* s_ApplicationInfo = nullptr;

void InitApplicationInfo(void*)
{
    CreateApplicationInfo();
}

void CleanupApplicationInfo(void*)
{
    DestroyApplicationInfo();
}

StaticRegistration s_ApplicationInfoRegistration("ApplicationInfo", InitApplicationInfo, CleanupApplicationInfo);
} // namespace

ApplicationInfo* GetApplicationInfo()
{
    return s_ApplicationInfo;
}

void CreateApplicationInfo()
{
    if (s_ApplicationInfo == nullptr)
        s_ApplicationInfo = ORVEX_NEW(ApplicationInfo, kMemManager);
}

void DestroyApplicationInfo()
{
    DeleteWithLabel(s_ApplicationInfo, kMemManager);
    // Without the reset a later create would be skipped and the getter would return a dangling
    // pointer.
    s_ApplicationInfo = nullptr;
}

CoreString GetApplicationVersion(const ApplicationInfo* info)
{
    (void)info;
    const PlayerSettingsView* settings = GetPlayerSettingsView();
    return settings != nullptr ? CoreString(settings->bundleVersion) : CoreString(kMemString);
}
