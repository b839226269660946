/*
 * Checks that the pipeline cache saves the driver's data behind a header of its own, loads it
 * back, and refuses files that are damaged, foreign or not regular files. The fixture swaps two
 * Vulkan entry points for hooks: one records the initial data a new cache passes to the driver,
 * the other answers with data chosen by the test. Results are judged by the recorded data, the
 * file's bytes and the text printed to stdout. The hooks reach the running test's state through
 * s_Fake, so they may be called only while it is set.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VulkanPipelineCache.h"
#include "Support/Scratch.h"
#include "VulkanTestSupport.h"

namespace
{
// The driver as the tests see it: what vkCreatePipelineCache was given, and
// what vkGetPipelineCacheData hands back (the real driver's when empty).
struct FakeDriver
{
    size_t initialSize = 0;
    std::vector<uint8_t> initialData;
    int creations = 0;
    std::vector<uint8_t> cacheData;
};
// Vulkan entry points carry no user pointer, so the hooks find the running test's driver here. The
// real functions are kept beside it for forwarding and for TearDown to restore.
FakeDriver* s_Fake = nullptr;
PFN_vkCreatePipelineCache s_RealCreate = nullptr;
PFN_vkGetPipelineCacheData s_RealGet = nullptr;

VkResult VKAPI_CALL RecordingCreate(VkDevice device, const VkPipelineCacheCreateInfo* info,
                                    const VkAllocationCallbacks* allocator, VkPipelineCache* cache)
{
    s_Fake->initialSize = info->initialDataSize;
    const uint8_t* bytes = static_cast<const uint8_t*>(info->pInitialData);
    // The bytes are copied because the caller's buffer need not outlive the call. With a null
    // pointer the range is empty, whatever size was given.
    s_Fake->initialData.assign(bytes, bytes + (bytes != nullptr ? info->initialDataSize : 0));
    ++s_Fake->creations;
    // The real driver starts empty: the test's data is not the driver's.
    VkPipelineCacheCreateInfo empty = *info;
    empty.initialDataSize = 0;
    empty.pInitialData = nullptr;
    return s_RealCreate(device, &empty, allocator, cache);
}

// Follows Vulkan's two-call pattern: null data asks for the size, a second call fills the buffer.
// A buffer that is too small gets what fits and VK_INCOMPLETE; with 132 bytes held and room for
// 100, it copies 100 and sets the size to 100.
VkResult VKAPI_CALL FakeGetData(VkDevice device, VkPipelineCache cache, size_t* size, void* data)
{
    if (s_Fake->cacheData.empty())
        return s_RealGet(device, cache, size, data);
    const size_t have = s_Fake->cacheData.size();
    if (data == nullptr)
    {
        *size = have;
        return VK_SUCCESS;
    }
    const size_t copied = *size < have ? *size : have;
    std::memcpy(data, s_Fake->cacheData.data(), copied);
    *size = copied;
    return copied < have ? VK_INCOMPLETE : VK_SUCCESS;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, so it shows up as a size or content
    // mismatch.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncating drops the old content, so a shortened case keeps no tail of the previous file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int EntryCount(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str()))
    {
        // Names that start with a dot are not counted, which leaves out the folder's own two dot
        // entries. A folder that cannot be opened counts as 0.
        while (const dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// Overwrites bytes in place and never grows the vector, so offset + sizeof(T) must lie within it.
// memcpy allows unaligned offsets, such as the u32 written at 50.
template<class T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}
} // namespace

class VulkanPipelineCacheTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_Folder = testsupport::MakeScratchFolder("vk-pso");
        ASSERT_FALSE(m_Folder.empty());
        m_Path = m_Folder + "/vulkan_pso_cache.bin";
        m_Record = GetVKPipelineCacheDevice();
        // s_Fake is set before the hooks are installed, because they dereference it unchecked. The
        // base SetUp has made the device by then, so calls during its creation went to the real
        // driver.
        s_Fake = &m_Driver;
        s_RealCreate = vkapi::vkCreatePipelineCache;
        s_RealGet = vkapi::vkGetPipelineCacheData;
        vkapi::vkCreatePipelineCache = &RecordingCreate;
        vkapi::vkGetPipelineCacheData = &FakeGetData;
    }
    void TearDown() override
    {
        // SetUp can stop before the real functions were saved, and then there is nothing to put
        // back. The restore comes before s_Fake is cleared and before the base deletes the device,
        // so whatever the device still calls goes to the real driver.
        if (s_RealCreate != nullptr)
        {
            vkapi::vkCreatePipelineCache = s_RealCreate;
            vkapi::vkGetPipelineCacheData = s_RealGet;
        }
        s_Fake = nullptr;
        if (!m_Folder.empty())
            testsupport::RemoveTree(m_Folder);
        VulkanDeviceTest::TearDown();
    }
    // The driver's data of this device: its header, then `extra` bytes.
    std::vector<uint8_t> DriverData(size_t extra) const
    {
        // The layout is that of Vulkan's version-one cache header: length at 0, version at 4,
        // vendor at 8, device at 12 and the 16-byte UUID at 16. The last three come from m_Record,
        // so the cache under test takes the data for its own device's.
        std::vector<uint8_t> data(32 + extra, 0);
        Put<uint32_t>(data, 0, 32);
        Put<uint32_t>(data, 4, VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
        Put<uint32_t>(data, 8, m_Record.vendorID);
        Put<uint32_t>(data, 12, m_Record.deviceID);
        std::memcpy(data.data() + 16, m_Record.pipelineCacheUUID, 16);
        // The payload depends only on the position and wraps at 256: byte 32 is 224, byte 37 is 3.
        // A longer result therefore begins with the whole of a shorter one.
        for (size_t i = 32; i < data.size(); ++i)
            data[i] = uint8_t(i * 7);
        return data;
    }
    // What the cache prints while `f` runs.
    template<class F>
    static std::string Output(F&& f)
    {
        // gtest allows one stdout capture at a time, so calls to Output must not nest or overlap
        // between threads.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    VkDevice VkDev() const { return GetVKContext().device; }

    FakeDriver m_Driver;
    std::string m_Folder;
    std::string m_Path;
    VKPipelineCacheDevice m_Record;
};

TEST_F(VulkanPipelineCacheTest, WithoutAFileTheCacheStartsEmptyAndLavapipeGivesOnlyItsHeader)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    VulkanPipelineCache* cache = nullptr;
    // Made with new so that the constructor runs inside the capture while the object stays usable
    // after it.
    const std::string out = Output([&] { cache = new VulkanPipelineCache(VkDev(), m_Record, m_Path.c_str()); });
    EXPECT_EQ(out, "Vulkan PSO: cache data not found [path=" + m_Path + "]\n");
    EXPECT_NE(cache->GetHandle(), VK_NULL_HANDLE);
    EXPECT_EQ(m_Driver.initialSize, 0u);
    // Measured: the software driver's cache data is its 32-byte header alone,
    // so nothing is saved.
    size_t size = 0;
    s_RealGet(VkDev(), cache->GetHandle(), &size, nullptr);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(Output([&] { cache->Save(); }),
              "Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]\n");
    delete cache;
    EXPECT_NE(access(m_Path.c_str(), F_OK), 0);
}

TEST_F(VulkanPipelineCacheTest, SavedDataLoadsBackAndAnUnchangedCacheIsNotWritten)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // 32 header bytes + 100 make the 132 in the messages below. With the cache's own 32-byte
    // header the file has 164 bytes.
    m_Driver.cacheData = DriverData(100);
    {
        VulkanPipelineCache cache(VkDev(), m_Record, m_Path.c_str());
        const std::string out = Output([&] { cache.Save(); });
        EXPECT_NE(out.find("Vulkan PSO: data extracted [first call size=132, new size=132, old size=0, incomplete=0]\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Vulkan PSO: Saved size[132] path[" + m_Path +
                           "] success=1 headerChanged=1 sizeChanged=1\n"),
                  std::string::npos)
            << out;
    }
    const std::vector<uint8_t> file = ReadFile(m_Path);
    ASSERT_EQ(file.size(), 132u + 32u);
    // vk_pso_cache_check.py reads the file with a reader of its own.
    if (const char* dump = std::getenv("ORVEX_VK_PSO_DUMP"))
        WriteFile(std::string(dump) + "/vulkan_pso_cache.bin", file);
    const EngineVersion version = EngineVersion::Parse(kPlayerEngineVersion);
    // The file's own header is eight u32 values, compared as raw memory: the header version, five
    // parts of the engine version, the data size at byte 24 and the driver version at byte 28. The
    // driver's data follows at byte 32.
    const uint32_t expected[8] = {1,
                                  uint32_t(version.major),
                                  uint32_t(version.minor),
                                  uint32_t(version.revision),
                                  uint32_t(version.releaseType),
                                  uint32_t(version.releaseNumber),
                                  132,
                                  m_Record.driverVersion};
    EXPECT_EQ(std::memcmp(file.data(), expected, 32), 0);
    EXPECT_EQ(std::memcmp(file.data() + 32, m_Driver.cacheData.data(), 132), 0);
    // No temporary file is left beside it.
    EXPECT_EQ(EntryCount(m_Folder), 1);

    VulkanPipelineCache loaded(VkDev(), m_Record, m_Path.c_str());
    // The driver gets only its own 132 bytes: the file's header is stripped on loading.
    EXPECT_EQ(m_Driver.initialData, m_Driver.cacheData);
    EXPECT_EQ(loaded.GetStoredSize(), 132u);
    struct stat before = {};
    stat(m_Path.c_str(), &before);
    const std::string out = Output([&] { loaded.Save(); });
    // Only the start of the line is compared, as the handle printed after it can differ between
    // runs.
    EXPECT_EQ(out.find("Vulkan PSO: Pipeline cache has not changed skipping save handle["), 0u) << out;
    // A larger cache is written again.
    m_Driver.cacheData = DriverData(120);
    // 32 + 120 = 152 bytes of data, so the size differs from the 132 loaded and the file is
    // rewritten.
    EXPECT_NE(Output([&] { loaded.Save(); }).find("Saved size[152]"), std::string::npos);
    EXPECT_EQ(ReadFile(m_Path).size(), 152u + 32u);
}

TEST_F(VulkanPipelineCacheTest, FilesThatDoNotFitAreRefusedAndNothingReachesTheDriver)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // 72 bytes of driver data behind the file's own 32 make 104. Offsets in the cases count from
    // the start of the file: 0 to 31 is its own header, 32 to 63 the driver's header, and the
    // payload starts at 64.
    m_Driver.cacheData = DriverData(40);
    {
        VulkanPipelineCache cache(VkDev(), m_Record, m_Path.c_str());
        Output([&] { cache.Save(); });
    }
    const std::vector<uint8_t> good = ReadFile(m_Path);
    ASSERT_EQ(good.size(), 72u + 32u);
    struct Case
    {
        const char* name;
        size_t offset; // where a u32 is changed, or the length the file is cut to
        uint32_t value;
        bool cut;
        // The start of the expected output. Text after it is not compared, so some cases give only
        // part of the line.
        std::string line;
    };
    const std::string at = "[path=" + m_Path + "]\n";
    // Fields of the driver's header are shifted by 32: the vendor at 8 is changed at 40, and 50
    // lies within the UUID at 48 to 63. The cuts fall inside the file's header (20), the driver's
    // header (50) and the payload (90 of 104). The data size at 24 is tried as a bare header (32),
    // past the end of the file, and as 40 instead of 72.
    const Case cases[] = {
        {"another engine version", 4, 99, false, "Vulkan PSO: Invalid or outdated orvex cache header " + at},
        {"another header version", 0, 2, false, "Vulkan PSO: Invalid or outdated orvex cache header " + at},
        {"a data size of 32", 24, 32, false, "Vulkan PSO: Invalid or outdated orvex cache header " + at},
        {"another vendor", 40, 0x1234, false,
         "Vulkan PSO: Incompatible header found [Size=104] [Version=1] [Vendor=1234] [Device=" +
             ([this] {
                 char hex[16];
                 std::snprintf(hex, sizeof(hex), "%x", m_Record.deviceID);
                 return std::string(hex);
             })() +
             "] " + at},
        {"another cache UUID", 50, 0xFFFFFFFFu, false, "Vulkan PSO: Incompatible header found [Size=104]"},
        {"a Vulkan header size other than 32", 32, 0xFFFFFF00u, false,
         "Vulkan PSO: Incompatible header found [Size=104]"},
        {"a data size beyond the file", 24, 0x7FFFFFF0u, false, "Vulkan PSO: Failed to read cache data " + at},
        {"a data size short of the file", 24, 40, false, "Vulkan PSO: Failed to read cache data " + at},
        {"a truncated engine header", 20, 0, true, "Vulkan PSO: Failed to read from cache data file " + at},
        {"a truncated Vulkan header", 50, 0, true, "Vulkan PSO: Failed to read header from cache data file " + at},
        {"truncated data", 90, 0, true, "Vulkan PSO: Failed to read cache data " + at},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the intact file, so a single change decides the message.
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(c.offset);
        else
            Put<uint32_t>(bytes, c.offset, c.value);
        WriteFile(m_Path, bytes);
        // 99 is a marker: a 0 afterwards shows that the driver was called, and with no data.
        m_Driver.initialSize = 99;
        VulkanPipelineCache* cache = nullptr;
        const std::string out = Output([&] { cache = new VulkanPipelineCache(VkDev(), m_Record, m_Path.c_str()); });
        EXPECT_EQ(out.find(c.line), 0u) << c.name << ": " << out;
        EXPECT_EQ(m_Driver.initialSize, 0u) << c.name;
        EXPECT_EQ(cache->GetStoredSize(), 0u) << c.name;
        // The run's own data replaces the refused file at exit.
        Output([&] { cache->Save(); });
        delete cache;
        // The stored size is 0 after a refusal, so Save writes the driver's 72 bytes again and the
        // file must match the intact one byte for byte.
        EXPECT_EQ(ReadFile(m_Path), good) << c.name;
    }
}

TEST_F(VulkanPipelineCacheTest, LinksAndFilesOfOthersAreNotUsed)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    m_Driver.cacheData = DriverData(8);
    // Written by the cache itself for this device, so only the link can be the reason for the
    // refusal below.
    const std::string real = m_Folder + "/elsewhere.bin";
    {
        VulkanPipelineCache cache(VkDev(), m_Record, real.c_str());
        Output([&] { cache.Save(); });
    }
    ASSERT_EQ(access(real.c_str(), F_OK), 0) << "the link's target holds a usable cache";
    ASSERT_EQ(symlink(real.c_str(), m_Path.c_str()), 0);
    const std::string out = Output([&] { VulkanPipelineCache cache(VkDev(), m_Record, m_Path.c_str()); });
    EXPECT_EQ(out, "Vulkan PSO: cache file not used, not a regular file of this user [path=" + m_Path + "]\n");
    // Following the link would have passed 32 + 8 = 40 bytes to the driver.
    EXPECT_EQ(m_Driver.initialSize, 0u);
    // This removes the link, not its target, and frees the path for the next kind of entry. The
    // path stays the same, so one expected message serves link, folder and pipe.
    unlink(m_Path.c_str());
    ASSERT_EQ(mkdir(m_Path.c_str(), 0700), 0);
    EXPECT_EQ(Output([&] { VulkanPipelineCache cache(VkDev(), m_Record, m_Path.c_str()); }), out);
    rmdir(m_Path.c_str());
    // A named pipe nobody writes to is refused at once, not waited on (the
    // pipe is opened for writing after 10 s to free a reader stuck in open).
    ASSERT_EQ(mkfifo(m_Path.c_str(), 0600), 0);
    // Set by the reader thread and polled by this one, hence atomic. pipeOut needs no such care
    // because it is read only after the join.
    std::atomic<bool> done{false};
    std::string pipeOut;
    std::thread reader(
        [&]
        {
            pipeOut = Output([&] { VulkanPipelineCache cache(VkDev(), m_Record, m_Path.c_str()); });
            done = true;
        });
    for (int wait = 0; wait < 1000 && !done; ++wait)
        usleep(10000);
    // Taken before the pipe is opened below, since that would let a stuck reader finish and set
    // done as well.
    const bool refusedAtOnce = done;
    if (!refusedAtOnce)
    {
        // With O_NONBLOCK, opening a pipe for writing fails when nobody has it open for reading,
        // so this thread cannot get stuck itself. A reader waiting in open is released, and sees
        // the end of the data once the descriptor is closed.
        const int writer = open(m_Path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    // Destroying a thread that is still joinable ends the process, so the reader is freed and
    // joined first and the failure is reported afterwards.
    reader.join();
    EXPECT_TRUE(refusedAtOnce) << "the cache waited in open() on a named pipe";
    EXPECT_EQ(pipeOut, out);
    unlink(m_Path.c_str());
    // A folder that cannot hold the file: saving fails and says so.
    const std::string nowhere = m_Folder + "/missing/vulkan_pso_cache.bin";
    // The missing folder does not stop the cache from being made. Save still fetches the 40 bytes
    // from the driver and fails only on opening the file.
    VulkanPipelineCache cache(VkDev(), m_Record, nowhere.c_str());
    EXPECT_EQ(Output([&] { cache.Save(); }),
              "Vulkan PSO: data extracted [first call size=40, new size=40, old size=0, incomplete=0]\n"
              "Vulkan PSO: Failed to open pipeline cache data file for writing path[" +
                  nowhere + "]\n");
}
