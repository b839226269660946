#include "VulkanSoftwareDevice.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace
{
// The software driver makes process-lifetime allocations once (behind a
// pthread_once) and keeps them only in its own globals. The loader unloads
// the driver with the last instance, after which the leak check reports those
// allocations as lost. Held loaded for the whole run, they stay reachable and
// the check reports this code's leaks only.
void KeepSoftwareDriverLoaded()
{
    static const bool pinned = []
    {
        void* driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        return driver != nullptr;
    }();
    (void)pinned;
}

void PointLoaderAtSoftwareDevice()
{
    if (std::getenv("VK_ICD_FILENAMES") == nullptr && ORVEX_LAVAPIPE_ICD[0] != '\0')
        setenv("VK_ICD_FILENAMES", ORVEX_LAVAPIPE_ICD, 1);
    KeepSoftwareDriverLoaded();
}
} // namespace

std::string VulkanDeviceUnavailableReason()
{
    PointLoaderAtSoftwareDevice();
    struct stat info;
    const char* icd = std::getenv("VK_ICD_FILENAMES");
    if (icd == nullptr || stat(icd, &info) != 0)
        return "no Vulkan device: Mesa's software device (lvp_icd.x86_64.json) is not installed";
    void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (loader == nullptr)
        return "no Vulkan device: the Vulkan loader libvulkan.so.1 is not installed";
    dlclose(loader);
    return std::string();
}
