#pragma once

// The Vulkan loader library and its entry-point table. The loader is loaded,
// not linked: LoadVulkanLibrary opens it by name with dlopen
// ("libvulkan.so.1", or the name given to SetVulkanLibraryName, a seam for
// stand-in libraries) and binds the seven bootstrap entries of
// VKFunctions.def by dlsym in list order, stopping at the first missing one;
// then "Failed to load bootstrap Vulkan functions." is printed and
// everything is closed again. A library that cannot be opened fails without
// a message. A second call after success returns true at once. Once the
// instance exists, LoadVulkanDeviceFunctions fetches the other 150 entries
// through vkGetInstanceProcAddr (none checked: a null one is found when
// called). UnloadVulkanLibrary clears the whole table and closes the
// library; it is registered to run at process exit after a successful load.
// In the sanitizer builds (ORVEX_SANITIZER_BUILD) the library, and every
// library loaded once the instance exists (the driver, the layers), stays
// mapped after it is closed, so the leak report at exit can name them.
//
// The table itself lives in namespace vkapi and is seen only by .cpp files
// (VKFunctions.def after <vulkan/vulkan.h> with VK_NO_PROTOTYPES), so no
// table name can be taken for the loader's own exported functions.
//
// Checked calls: ORVEX_VK_CHECK(result) prints
// "Vulkan error %s (%d) file: %s, line: %d\n" for any result but VK_SUCCESS
// and goes on; the caller's own later checks decide what follows.
// SelectVulkanExtensions chooses the extensions to enable and prints the
// "[Vulkan init] extensions" line: how many the implementation offers and
// which are enabled; every offered one gets a line of its own only with the
// environment variable ORVEX_VULKAN_VERBOSE set (to anything but 0).
//
// Threading: start-up runs on the thread creating the device, before any
// other Vulkan code; the table is read without locks afterwards.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

// The loader library opened by name; null restores "libvulkan.so.1".
void SetVulkanLibraryName(const char* name);
bool LoadVulkanLibrary();
// 0 when nothing was loaded, else dlclose's result.
int32_t UnloadVulkanLibrary();
bool IsVulkanLibraryLoaded();
// How many times the library was opened in this process (a reload check).
int32_t GetVulkanLibraryOpenCount();
// Whether this build keeps the Vulkan path's libraries mapped once closed
// (the sanitizer builds).
bool VulkanLibrariesStayMapped();
void LoadVulkanDeviceFunctions(VkInstance instance);

// The name of a VkResult, "Unknown error" outside the known ones.
const char* VkResultToString(int32_t result);
// Prints the error line when `result` is not VK_SUCCESS; returns whether it was.
bool CheckVkResult(int32_t result, const char* file, int32_t line);
#define ORVEX_VK_CHECK(result) CheckVkResult(static_cast<int32_t>(result), __FILE__, __LINE__)

// Empties `enabled`, then for each available record not yet enabled
// (byte-wise name comparison) appends the matching wanted name's pointer.
// Prints "count=N, enabled=M" with the enabled names after ": ", then, with
// `listEach`, each distinct record's "name=%s, enabled=%d" line. The form
// without `listEach` lists them when ORVEX_VULKAN_VERBOSE is set.
void SelectVulkanExtensions(const VkExtensionProperties* available, int32_t availableCount, const char* const* wanted,
                            int32_t wantedCount, dynamic_array<const char*>& enabled, bool listEach);
void SelectVulkanExtensions(const VkExtensionProperties* available, int32_t availableCount, const char* const* wanted,
                            int32_t wantedCount, dynamic_array<const char*>& enabled);
// ORVEX_VULKAN_VERBOSE is set, and not to 0.
bool IsVulkanInitVerbose();
