/*
 * Sets up and tears down the Vulkan state behind the test fixtures, either a bare context or a
 * whole graphics device, and provides helpers for names. Both fixtures skip when the software
 * device is unavailable but fail when it is there and no device comes out. The intern table lasts
 * for the whole process, so ids carry over between tests.
 */
#include "VulkanTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Support/Scratch.h"

#if defined(ORVEX_SANITIZER_THREAD)
// The software device's own threads race inside the driver (a mutex its
// queue thread destroys while a rasteriser thread still holds it, on every
// draw): reports whose stack runs through the driver are not ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libvulkan_lvp.so\n";
}
#endif

void VulkanContextTest::SetUp()
{
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    SetVulkanLibraryName(nullptr);
    ASSERT_TRUE(LoadVulkanLibrary());
    testing::internal::CaptureStdout();
    VkInstance instance = CreateVulkanInstance(Context());
    if (instance != nullptr)
        LoadVulkanDeviceFunctions(instance);
    const bool made = instance != nullptr && CreateVulkanDevice(Context());
    // The capture ends before the assertion, which returns on failure and would otherwise leave
    // stdout captured.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(made) << "the software device is installed but no device was made";
    // Set only once a device exists, so TearDown does nothing after a skip or failure.
    m_Made = true;
    InitFrameFences(Context().device, 3);
}

void VulkanContextTest::TearDown()
{
    if (!m_Made)
        return;
    DestroyFrameFences(Context().device);
    DestroyVulkanContext(Context());
}

void VulkanDeviceTest::SetUp()
{
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    SetVulkanLibraryName(nullptr);
    // The device keeps its pipeline cache in the temporary cache folder: a
    // private one of the test process, never the user's.
    const std::string cacheFolder = testsupport::TestTempFolder() + "/vulkan-cache";
    // The result is ignored because later tests in the process find the folder already there.
    mkdir(cacheFolder.c_str(), 0700);
    SetSystemTempFolder(CoreString(cacheFolder.c_str()));
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateGfxDeviceVK();
    m_StartupOutput = testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr) << "the software device is installed but the factory made no device:\n"
                               << m_StartupOutput;
    m_Device = static_cast<GfxDeviceVK*>(device);
}

void VulkanDeviceTest::TearDown()
{
    if (m_Device != nullptr)
        ORVEX_DELETE(m_Device, kMemGfxDevice);
    m_Device = nullptr;
}

namespace
{
// A deque does not move its strings when it grows at the end, so pointers from TestNameText stay
// valid as names are added.
std::deque<std::string> s_TestNames;
} // namespace

// The id is the name's index in the table, so a repeated name gets its first id back.
int32_t TestIntern(const char* name)
{
    for (size_t i = 0; i < s_TestNames.size(); ++i)
        if (s_TestNames[i] == name)
            return int32_t(i);
    s_TestNames.emplace_back(name);
    return int32_t(s_TestNames.size() - 1);
}

const char* TestNameText(int32_t id)
{
    return id >= 0 && size_t(id) < s_TestNames.size() ? s_TestNames[size_t(id)].c_str() : nullptr;
}

// Encodes the text as padded base64, then escapes what an identifier cannot hold. X is the escape
// character and is itself doubled, which keeps the result unambiguous. The text "a" becomes YQ==
// and then YQXCXC.
std::string ExpressionName(const std::string& text)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t i = 0; i < text.size(); i += 3)
    {
        uint32_t group = 0;
        const size_t n = std::min<size_t>(3, text.size() - i);
        // The cast keeps bytes above 127 from sign-extending over the group.
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? uint8_t(text[i + k]) : 0u);
        // n bytes fill n + 1 characters and the rest is padding: one byte gives two characters and
        // two equals signs.
        for (size_t k = 0; k < 4; ++k)
            base64.push_back(k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=');
    }
    std::string name;
    for (char c : base64)
        name += c == 'X' ? "XX" : c == '+' ? "XA" : c == '/' ? "XB" : c == '=' ? "XC" : std::string(1, c);
    return name;
}
