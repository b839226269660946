/*
 * Checks the start of the Vulkan back end: opening and closing the library, choosing extensions,
 * layers and device features, and turning result codes into text. Much of it is judged by captured
 * standard output, so the exact log wording is part of what is tested. The library, its name, the
 * parsed command line and the environment are shared by the whole process, so tests set the state
 * they need and put back settings they changed. Where a real instance is made, the order is load
 * the library, create the instance, destroy the context.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "VulkanTestSupport.h"

namespace
{
// Starts and ends each test with the library closed. A load returns at once when a library is
// already open, so one left over from another test would keep the name set here from being tried.
class VulkanLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { UnloadVulkanLibrary(); }
    void TearDown() override
    {
        UnloadVulkanLibrary();
        SetVulkanLibraryName(nullptr);
    }
};

VkExtensionProperties Extension(const char* name)
{
    VkExtensionProperties record = {};
    // strncpy adds no terminator when the name fills the buffer; copying one byte less than the
    // size leaves the last zero of the cleared record in place.
    std::strncpy(record.extensionName, name, sizeof(record.extensionName) - 1);
    return record;
}

void SetCommandLine(std::initializer_list<const char*> arguments)
{
    // The parser keeps the array: it must outlive the call.
    static std::vector<const char*> argv;
    // The first entry stands for the program name, so an empty list still gives a count of 1 and
    // clears earlier options. Refilling the vector also changes the array the parser kept from the
    // last call, so the parse has to follow directly.
    argv = {"player"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ParseCommonCommandLineOptions(static_cast<int32_t>(argv.size()), argv.data());
}
} // namespace

TEST_F(VulkanLoaderTest, LibraryLackingABootstrapEntryIsRefusedAndClosed)
{
    SetVulkanLibraryName(ORVEX_STUB_VULKAN_LACKING);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadVulkanLibrary());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load bootstrap Vulkan functions.");
    EXPECT_FALSE(IsVulkanLibraryLoaded());
    // Returns 0 even though the refused library has already been closed.
    EXPECT_EQ(UnloadVulkanLibrary(), 0);

    testing::internal::CaptureStdout();
    // Device creation tries the load again by itself, so the same message is printed a second
    // time.
    EXPECT_EQ(CreateGfxDeviceVK(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load bootstrap Vulkan functions.");
}

TEST_F(VulkanLoaderTest, MissingLibraryFailsSilently)
{
    // Unlike a library that opens but lacks an entry, one that cannot be found prints nothing, and
    // device creation just returns null.
    SetVulkanLibraryName("liborvex-no-such-vulkan.so.1");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadVulkanLibrary());
    EXPECT_EQ(CreateGfxDeviceVK(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(VulkanLoaderTest, SecondLoadReturnsAtOnceWithoutReopening)
{
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(LoadVulkanLibrary());
    // Opens by earlier tests are in this count too, so it is compared with itself and not with a
    // fixed number.
    const int32_t opens = GetVulkanLibraryOpenCount();
    EXPECT_TRUE(LoadVulkanLibrary());
    EXPECT_EQ(GetVulkanLibraryOpenCount(), opens);
    // One unload is enough after two loads: the loads are not counted.
    EXPECT_EQ(UnloadVulkanLibrary(), 0);
    EXPECT_FALSE(IsVulkanLibraryLoaded());
}

// Unloaded after its instance is gone, the loader is unmapped, but in the
// sanitizer builds, which keep it (and what the instance loaded) mapped so
// that the leak report at exit names their frames. (The software driver
// stays mapped in every build: it registers thread-local destructors.)
TEST_F(VulkanLoaderTest, TheLoaderStaysMappedOnceClosedOnlyWhereTheBuildKeepsIt)
{
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(LoadVulkanLibrary());
    VKContext& context = GetVKContext();
    // Keeps the start-up log out of the test output. The ASSERT on the instance waits until the
    // capture has ended, as leaving early would keep it running.
    testing::internal::CaptureStdout();
    VkInstance instance = CreateVulkanInstance(context);
    if (instance != nullptr)
        LoadVulkanDeviceFunctions(instance);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(instance, nullptr);
    // The instance has to go first, since destroying it calls code inside the library.
    DestroyVulkanContext(context);
    EXPECT_EQ(UnloadVulkanLibrary(), 0);
    // RTLD_NOLOAD maps nothing: it gives a handle only if the library is still in the process.
    // Such a handle adds a reference, which is why it is closed again below.
    void* handle = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle != nullptr, VulkanLibrariesStayMapped());
    if (handle != nullptr)
        dlclose(handle);
}

TEST(VulkanResultNames, KnownResultsAndUnknownOnes)
{
    // The codes are plain integers, so numbers without a name can be tried as well; those share
    // one text.
    const struct
    {
        int32_t result;
        const char* name;
    } cases[] = {
        {0, "VK_SUCCESS"},
        {5, "VK_INCOMPLETE"},
        {1000001003, "VK_SUBOPTIMAL_KHR"},
        {-4, "VK_ERROR_DEVICE_LOST"},
        {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
        {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
        {-1000012000, "VK_ERROR_INVALID_SHADER_NV"},
        {-12, "Unknown error"},
        {6, "Unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(VkResultToString(c.result), c.name) << c.result;

    testing::internal::CaptureStdout();
    // Success returns true and prints nothing, so the captured text holds just the line of the
    // failing call, with the file and line number as passed in.
    EXPECT_TRUE(CheckVkResult(0, "VKContext", 1));
    EXPECT_FALSE(CheckVkResult(-3, "VKContext", 281));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Vulkan error VK_ERROR_INITIALIZATION_FAILED (-3) file: VKContext, line: 281\n");
}

// One line with the count and the enabled names; each offered name on a
// line of its own (a name offered twice once) only when asked for.
TEST(VulkanExtensionSelection, NameOfferedTwiceIsEnabledOnceAndListedOnlyWhenAsked)
{
    // VK_KHR_surface is offered twice, VK_EXT_debug_utils is offered but not wanted, and
    // VK_KHR_display is wanted but not offered. The count of 4 is of records, duplicate included,
    // while 2 names are enabled.
    const VkExtensionProperties available[] = {Extension("VK_KHR_surface"), Extension("VK_EXT_debug_utils"),
                                               Extension("VK_KHR_xlib_surface"), Extension("VK_KHR_surface")};
    const char* const wanted[] = {"VK_KHR_surface", "VK_KHR_display", "VK_KHR_xlib_surface"};
    const std::string countLine = "[Vulkan init] extensions: count=4, enabled=2: VK_KHR_surface, VK_KHR_xlib_surface\n";
    for (bool listEach : {false, true})
    {
        dynamic_array<const char*> enabled;
        // The selection has to replace what the array held; if it appended, the size below would
        // be 3.
        enabled.push_back("stale");
        testing::internal::CaptureStdout();
        SelectVulkanExtensions(available, 4, wanted, 3, enabled, listEach);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  listEach ? countLine + "[Vulkan init] extensions: name=VK_KHR_surface, enabled=1\n"
                                         "[Vulkan init] extensions: name=VK_EXT_debug_utils, enabled=0\n"
                                         "[Vulkan init] extensions: name=VK_KHR_xlib_surface, enabled=1\n"
                           : countLine)
            << listEach;
        ASSERT_EQ(enabled.size(), 2u);
        // The wanted table's pointers, not the records' texts.
        EXPECT_EQ(enabled[0], wanted[0]);
        // EXPECT_EQ on char pointers compares addresses, not text. wanted[1] was not offered, so
        // wanted[2] comes second.
        EXPECT_EQ(enabled[1], wanted[2]);
    }
    // Nothing wanted is offered: the count alone.
    dynamic_array<const char*> none;
    testing::internal::CaptureStdout();
    // Passes the debug_utils record alone. With no name to list, the line ends after the number,
    // without a colon.
    SelectVulkanExtensions(available + 1, 1, wanted, 3, none, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Vulkan init] extensions: count=1, enabled=0\n");
    EXPECT_TRUE(none.empty());
}

TEST(VulkanExtensionSelection, TheVerboseSwitchIsTheEnvironmentVariableNotZero)
{
    const char* before = std::getenv("ORVEX_VULKAN_VERBOSE");
    // Copied at once, because setenv and unsetenv may invalidate the pointer from getenv.
    // Afterwards that pointer serves only to tell an unset variable from an empty one.
    const std::string saved = before != nullptr ? before : "";
    const struct
    {
        const char* value;
        bool verbose;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& test : cases)
    {
        if (test.value != nullptr)
            setenv("ORVEX_VULKAN_VERBOSE", test.value, 1);
        else
            unsetenv("ORVEX_VULKAN_VERBOSE");
        EXPECT_EQ(IsVulkanInitVerbose(), test.verbose) << (test.value != nullptr ? test.value : "unset");
    }
    if (before != nullptr)
        setenv("ORVEX_VULKAN_VERBOSE", saved.c_str(), 1);
    else
        unsetenv("ORVEX_VULKAN_VERBOSE");
}

TEST(VulkanLayerChoice, LayersOnlyWhenForcedAndInTheirOrder)
{
    // Three offers: one where the standard validation layer wins over the others, one with single
    // layers, and one where the Khronos layer is the one to take.
    const char* const combinedAndSingles[] = {"VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_standard_validation",
                                              "VK_LAYER_KHRONOS_validation"};
    const char* const singles[] = {"VK_LAYER_LUNARG_swapchain", "VK_LAYER_MESA_overlay", "VK_LAYER_GOOGLE_threading"};
    const char* const khronos[] = {"VK_LAYER_MESA_overlay", "VK_LAYER_KHRONOS_validation"};
    dynamic_array<const char*> enabled;

    SetCommandLine({});
    ChooseVulkanInstanceLayers(combinedAndSingles, 3, enabled);
    EXPECT_TRUE(enabled.empty());

    SetCommandLine({"-force-vulkan-layers"});
    testing::internal::CaptureStdout();
    ChooseVulkanInstanceLayers(combinedAndSingles, 3, enabled);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_STREQ(enabled[0], "VK_LAYER_LUNARG_standard_validation");
    // The array is not cleared between calls, so the sizes 1, 2 and 1 show that each call replaces
    // it. Threading comes before swapchain although it is offered last: the chooser's order
    // counts, not the offered one.
    ChooseVulkanInstanceLayers(singles, 3, enabled);
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_STREQ(enabled[0], "VK_LAYER_GOOGLE_threading");
    EXPECT_STREQ(enabled[1], "VK_LAYER_LUNARG_swapchain");
    ChooseVulkanInstanceLayers(khronos, 2, enabled);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_STREQ(enabled[0], "VK_LAYER_KHRONOS_validation");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Vulkan init] layer enabled: VK_LAYER_LUNARG_standard_validation\n"
              "[Vulkan init] layer enabled: VK_LAYER_GOOGLE_threading\n"
              "[Vulkan init] layer enabled: VK_LAYER_LUNARG_swapchain\n"
              "[Vulkan init] layer enabled: VK_LAYER_KHRONOS_validation\n");
    SetCommandLine({});
}

TEST(VulkanDeviceFeatures, OnlyTheListedFeaturesAreCopied)
{
    VkPhysicalDeviceFeatures supported;
    // Supported members all read 0xFFFFFFFF, and the target starts as 0x55555555. A member the
    // copy neither sets nor clears would keep that pattern and fail the check in the loop.
    std::memset(&supported, 0xFF, sizeof(supported));
    VkPhysicalDeviceFeatures enabled;
    std::memset(&enabled, 0x55, sizeof(enabled));
    CopyVulkanEnabledFeatures(supported, enabled);
    // The struct consists of VkBool32 members alone, so it can be walked as an array.
    const VkBool32* values = reinterpret_cast<const VkBool32*>(&enabled);
    int copied = 0;
    for (size_t i = 0; i < sizeof(enabled) / sizeof(VkBool32); ++i)
    {
        EXPECT_TRUE(values[i] == 0 || values[i] == 0xFFFFFFFFu) << "member " << i;
        copied += values[i] != 0;
    }
    // An exact number, so it has to change together with the list of copied features.
    EXPECT_EQ(copied, 38);
    EXPECT_NE(enabled.samplerAnisotropy, 0u);
    EXPECT_EQ(enabled.fullDrawIndexUint32, 0u);
    EXPECT_EQ(enabled.multiViewport, 0u);
    EXPECT_EQ(enabled.variableMultisampleRate, 0u);
}

TEST(VulkanLayerChoice, ForcedLayersEnableExactlyTheInstalledKhronosLayer)
{
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    SetVulkanLibraryName(nullptr);
    ASSERT_TRUE(LoadVulkanLibrary());
    SetCommandLine({"-force-vulkan-layers"});
    testing::internal::CaptureStdout();
    VKContext& context = GetVKContext();
    const bool made = CreateVulkanInstance(context) != nullptr;
    const std::string output = testing::internal::GetCapturedStdout();
    // Reset before the skip and the ASSERT below, either of which can leave the test early.
    SetCommandLine({});
    // Skips only if neither the log nor the context mentions the layer; a trace in either one
    // makes the full checks run.
    if (output.find("VK_LAYER_KHRONOS_validation") == std::string::npos && context.instanceLayers.empty())
    {
        // The skip returns from the test, so the context has to be destroyed on this path as well.
        DestroyVulkanContext(context);
        GTEST_SKIP() << "the Khronos validation layer is not installed";
    }
    EXPECT_TRUE(made);
    ASSERT_EQ(context.instanceLayers.size(), 1u);
    EXPECT_STREQ(context.instanceLayers[0], "VK_LAYER_KHRONOS_validation");
    EXPECT_NE(output.find("[Vulkan init] layer enabled: VK_LAYER_KHRONOS_validation\n"), std::string::npos);
    DestroyVulkanContext(context);
}
