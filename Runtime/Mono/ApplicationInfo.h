#pragma once

// The process-wide application-information object behind the script's
// Application queries. It holds nothing: the version comes from the player
// settings and the other queries have fixed answers on this platform.
//
// Threading: main thread; created and destroyed by the start-up registration
// table.

#include <cstdint>

class CoreString;

struct ApplicationInfo
{
    int32_t GetInstallMode() const { return 0; }
    int32_t GetSandboxType() const { return 0; }
};

// Null outside the registration table's init and cleanup passes.
ApplicationInfo* GetApplicationInfo();
void CreateApplicationInfo();
void DestroyApplicationInfo();

// The player settings' "bundleVersion"; empty without player settings. The
// argument is not consulted.
CoreString GetApplicationVersion(const ApplicationInfo* info);
