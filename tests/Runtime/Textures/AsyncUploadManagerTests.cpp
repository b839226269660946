// The asynchronous upload: the ring buffer's take and release (alone and
// between two threads), the ring's sizes and growth, time slices, waiting for
// one texture, the 32 read slots, read failures, refused commands and crunch
// failures, read from the test device's call log.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TexturesWiring.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Scratch.h"

namespace
{
using texturetest::TextureFixture;

// Exercises asynchronous texture uploading from the bottom up: first the ring buffer alone, then a
// private manager with hand-filled commands, then whole textures going through the engine-wide
// manager and the device's wait call. A command is queued and yields a handle, an update gives it
// ring space and starts its read, and a later update or a wait on the handle passes the bytes to
// the device and completes the handle. The fixtures share one temporary file with a known byte
// pattern, and the tests judge results from the device's call log, captured messages and the
// handle's state.
TEST(AsyncUploadRing, CapacityIsTheNextPowerOfTwoAndTheWriterWrapsWhenTheEndIsShort)
{
    // A size that is already a power of two is kept, while 5000000 rounds up to 8388608, the first
    // power of two that holds it.
    EXPECT_EQ(AsyncUploadRingBuffer::CapacityFor(4194304), 4194304u);
    EXPECT_EQ(AsyncUploadRingBuffer::CapacityFor(5000000), 8388608u);
    AsyncUploadRingBuffer ring(16);
    ASSERT_EQ(ring.GetCapacity(), 16u);
    const uint8_t* base = ring.GetData();
    EXPECT_EQ(ring.Allocate(10), base);
    // 6 bytes left at the end, none free at the start.
    EXPECT_EQ(ring.Allocate(8), nullptr);
    // Release takes only a byte count, so blocks are given back in the order they were taken.
    // After these 10 bytes the ring is empty with 6 bytes left before the end, too few for the
    // next 8.
    ring.Release(10);
    // Empty: the whole capacity is free from the start.
    EXPECT_EQ(ring.Allocate(8), base);
    // Wrapped: up to one byte before the reader.
    EXPECT_EQ(ring.Allocate(2), nullptr);
    // The writer is at 8 and the reader at 10. Taking 2 bytes would put the writer on the reader,
    // which would look the same as an empty ring, so just 1 byte can be given.
    EXPECT_EQ(ring.Allocate(1), base + 8);
    // One release may cover several blocks: 9 is the 8 and the 1 taken after the wrap. The 6 bytes
    // skipped at the end of the ring are not counted by the caller.
    ring.Release(9);
    // The ring is empty, but the writer stays where it is when the block fits: 9 + 7 is exactly
    // 16, so no wrap is needed.
    EXPECT_EQ(ring.Allocate(7), base + 9);
    ring.Release(7);
    // Empty again at the very end: the whole ring from the start.
    EXPECT_EQ(ring.Allocate(16), base);
    // A block of the full capacity leaves the ring full, not empty, although writer and reader are
    // a whole ring apart.
    EXPECT_EQ(ring.Allocate(1), nullptr);
}

// The writer thread takes ring space and fills it, a queue under a mutex hands each block over,
// and the test's thread checks and releases it. Blocks must be released in the order they were
// taken, which the first-in, first-out queue guarantees.
TEST(AsyncUploadRing, ThreadReaderGetsEveryBlockIntactWhileTheWriterReusesTheRing)
{
    // The ring is small against 4000 blocks, so its bytes are reused many times, yet it is larger
    // than the biggest block of 61 bytes, so a waiting writer can go on once the reader catches
    // up.
    AsyncUploadRingBuffer ring(256);
    struct Block
    {
        uint8_t* data;
        uint32_t size;
        uint8_t value;
    };
    std::mutex mutex;
    std::deque<Block> handed;
    constexpr int kBlocks = 4000;
    std::thread writer(
        [&]()
        {
            for (int i = 0; i < kBlocks; ++i)
            {
                // Gives sizes from 1 to 61 that change with each block, for example 1, 38 and 14
                // for the first three, so that blocks meet the end of the ring at varying
                // distances.
                const uint32_t size = 1 + uint32_t(i * 37 % 61);
                uint8_t* data = nullptr;
                // A null result means there is no room yet. The writer retries until the reader
                // has released enough; the mutex is not held here, otherwise the reader could not
                // fetch blocks and free the space.
                while ((data = ring.Allocate(size)) == nullptr)
                    std::this_thread::yield();
                for (uint32_t b = 0; b < size; ++b)
                    data[b] = uint8_t(i);
                // The block is filled before the lock is taken. Unlocking after the push makes
                // those bytes visible to the reader, which locks the same mutex before it looks at
                // them.
                std::lock_guard<std::mutex> lock(mutex);
                handed.push_back({data, size, uint8_t(i)});
            }
        });
    int received = 0;
    int damaged = 0;
    while (received < kBlocks)
    {
        Block block{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Continuing leaves the scope, so the lock is dropped before the next try and the
            // writer gets a chance to push.
            if (handed.empty())
                continue;
            block = handed.front();
            handed.pop_front();
        }
        for (uint32_t b = 0; b < block.size; ++b)
            damaged += block.data[b] != block.value;
        // Must follow the comparison: once released, the bytes may be overwritten by the writer,
        // and the check would report damage that the ring did not cause.
        ring.Release(block.size);
        ++received;
    }
    // All blocks have been received by now, so the writer has made its last push and the join
    // cannot wait on a full ring.
    writer.join();
    EXPECT_EQ(damaged, 0);
}

// Gives each test its own manager, a running read manager and a file of known content. Commands
// are filled by hand, so the manager is tested without texture objects.
class AsyncUploadTest : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        InitializeAsyncReadManager();
        m_Path = testsupport::TempPath("async-upload.resS");
        std::FILE* file = std::fopen(m_Path.c_str(), "wb");
        // An ASSERT in SetUp also keeps the test body from running, so no test works without the
        // file.
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> bytes(kFileSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + 3);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    void TearDown() override
    {
        // Teardown runs against the order of setup: the upload manager goes while the read manager
        // still exists, and the file is removed after both.
        m_Manager.reset();
        CleanupAsyncReadManager();
        std::remove(m_Path.c_str());
        TextureFixture::TearDown();
    }

    // A 2D RGBA32 command of width x height (one mip) read from the file.
    AsyncUploadHandle Queue(TextureID id, int32_t width, int32_t height, const char* path = nullptr,
                            uint64_t offset = 0, TextureFormat format = kTexFormatRGBA32)
    {
        AsyncUploadCommand* command = m_Manager->GetCommand();
        command->textureID = id;
        command->width = command->dataWidth = width;
        command->height = command->dataHeight = height;
        command->format = format;
        // A single image without further mips: 16 x 16 in RGBA32 gives 1024 bytes. The manager
        // reads this many bytes from the file offset.
        command->dataSize = uint64_t(CalculateImageSize(width, height, format));
        if (command->dataSize == 0)
            command->dataSize = 256; // crunched: the stream's own size
        command->imageCount = 1;
        command->uploadFlags = kUploadTextureDefault;
        // The dimension is shifted above the mip count, which is 1 here.
        command->packed = 1u | (uint32_t(kTexDim2D) << kAsyncUploadDimensionShift);
        command->path = CoreString(path != nullptr ? path : m_Path.c_str());
        command->fileOffset = offset;
        // This name turns up again in the device's SetTextureName call and in the message for a
        // failed read.
        command->name = CoreString("streamed");
        return m_Manager->QueueUpload(command);
    }
    // Updates with slice 0 (no uploads) until every read has arrived.
    void ReadEverything()
    {
        // The limit of 64 rounds ends the loop even if the issued count never falls to zero; the
        // test then fails on its own checks.
        for (int i = 0; i < 64 && m_Manager->GetIssuedCount() != 0; ++i)
        {
            // After the device come the time slice, the ring size in megabytes and the id of the
            // texture being waited for, with 0 for none.
            m_Manager->Update(device, 0, 4, 0);
            m_Manager->WaitForOldestRead();
        }
    }
    std::vector<std::string> Uploads() const { return Calls("UploadTexture2D("); }

    // Exactly the size of a 1000 x 1250 RGBA32 image, the one command that is larger than a 4 MB
    // ring.
    static constexpr size_t kFileSize = 5000000;
    // Private to the test and separate from the manager that GetAsyncUploadManager returns. The
    // test framework builds a new fixture object for each test, so no commands or ring carry over.
    std::unique_ptr<AsyncUploadManager> m_Manager = std::make_unique<AsyncUploadManager>();
    std::string m_Path;
};

TEST_F(AsyncUploadTest, TheRingTakesTheBufferSizeGrowsForALargeCommandAndGoesWhenIdle)
{
    const AsyncUploadHandle handle = Queue(7, 1000, 1250);
    ASSERT_TRUE(handle.IsValid());
    m_Manager->Update(device, 2, 4, 0);
    // 5000000 bytes do not fit 4 MB: the command is held.
    EXPECT_EQ(m_Manager->GetRingSize(), 4194304u);
    // The held command has no read yet. Growing the ring is left to the next update, which then
    // starts the read.
    EXPECT_EQ(m_Manager->GetIssuedCount(), 0u);
    m_Manager->Update(device, 2, 4, 0);
    EXPECT_EQ(m_Manager->GetRingSize(), 8388608u);
    EXPECT_EQ(m_Manager->GetIssuedCount(), 1u);
    m_Manager->SyncUpload(device, 7, handle, 4);
    EXPECT_TRUE(m_Manager->IsUploadDone(handle));
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("UploadTexture2D(id=7, dim=2, size=5000000,"), std::string::npos) << uploads[0];
    EXPECT_EQ(Calls("SetTextureName(7, streamed)").size(), 1u);
    // Nothing is queued any more, so this update frees the ring. The peak size still reports the 8
    // MB that were once in use.
    m_Manager->Update(device, 2, 4, 0);
    EXPECT_EQ(m_Manager->GetRingSize(), 0u);
    EXPECT_EQ(m_Manager->GetPeakRingSize(), 8388608u);
}

TEST_F(AsyncUploadTest, ASliceOfZeroStartsReadsButUploadsOnlyUpToAWaitedTexture)
{
    // Each image takes 16 x 16 x 4 = 1024 bytes, so the three commands read adjoining parts of the
    // file.
    const AsyncUploadHandle first = Queue(11, 16, 16);
    const AsyncUploadHandle second = Queue(12, 16, 16, nullptr, 1024);
    const AsyncUploadHandle third = Queue(13, 16, 16, nullptr, 2048);
    m_Manager->Update(device, 0, 4, 0);
    EXPECT_EQ(m_Manager->GetIssuedCount(), 3u);
    ReadEverything();
    EXPECT_TRUE(Uploads().empty());
    // Having the bytes in memory is not enough: a handle counts as done only after its command has
    // been through the upload step.
    EXPECT_FALSE(m_Manager->IsUploadDone(first));

    // Waiting for the second uploads the first two, in order, whatever the
    // slice.
    m_Manager->Update(device, 0, 4, 12);
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].find("UploadTexture2D(id=11,"), 0u);
    EXPECT_EQ(uploads[1].find("UploadTexture2D(id=12,"), 0u);
    EXPECT_TRUE(m_Manager->IsUploadDone(first));
    EXPECT_TRUE(m_Manager->IsUploadDone(second));
    EXPECT_FALSE(m_Manager->IsUploadDone(third));
    m_Manager->SyncUpload(device, 13, third, 4);
    EXPECT_TRUE(m_Manager->IsUploadDone(third));
    // The bytes came from the file at each command's offset.
    std::vector<uint8_t> expected(16 * 16 * 4);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint8_t((i + 2048) * 7 + 3);
    // The log records a checksum in place of the pixel data, so the same checksum is computed
    // here. Eight hex digits and the terminator fit in 16 characters.
    char sum[16];
    std::snprintf(sum, sizeof(sum), "%08x", gfxtest::TestGfxDevice::Checksum(expected.data(), expected.size()));
    EXPECT_NE(Uploads()[2].find(std::string("sum=") + sum), std::string::npos) << Uploads()[2];
}

TEST_F(AsyncUploadTest, AThirtyThirdReadWaitsForASlot)
{
    std::vector<AsyncUploadHandle> handles;
    // Each 4 x 4 image is 64 bytes, 2112 bytes in all. That is far below the 4 MB ring, so the
    // number of read slots is the only limit reached.
    for (int32_t i = 0; i < 33; ++i)
        handles.push_back(Queue(TextureID(100 + i), 4, 4, nullptr, uint64_t(i) * 64));
    m_Manager->Update(device, 0, 4, 0);
    EXPECT_EQ(m_Manager->GetIssuedCount(), 32u);
    // Id 132 belongs to the last command, 100 + 32. Its read can start only once a slot is free,
    // so this wait has to carry the earlier commands along, and they complete in queue order.
    m_Manager->SyncUpload(device, 132, handles.back(), 4);
    for (const AsyncUploadHandle& handle : handles)
        EXPECT_TRUE(m_Manager->IsUploadDone(handle));
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 33u);
    EXPECT_EQ(uploads[32].find("UploadTexture2D(id=132,"), 0u);
}

TEST_F(AsyncUploadTest, FailedReadsAndRefusedCommandsCompleteWithoutADeviceTexture)
{
    const std::string missing = m_Path + ".absent";
    const AsyncUploadHandle failed = Queue(21, 4, 4, missing.c_str());
    // The read failure is looked for on standard output, while the later failures in this test are
    // counted through LogCapture.
    testing::internal::CaptureStdout();
    m_Manager->SyncUpload(device, 21, failed, 4);
    // Pushes text still held in the stdio buffer into the capture before it is read.
    std::fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    // A failed read must still complete its handle, otherwise anything waiting on that texture
    // would never continue.
    EXPECT_TRUE(m_Manager->IsUploadDone(failed));
    EXPECT_NE(console.find("async texture load: failed to load streamed from " + missing + "\n"), std::string::npos)
        << console;

    // Refused while filled (a size or path outside the rules).
    AsyncUploadCommand* command = m_Manager->GetCommand();
    command->textureID = 22;
    command->packed = 1u | (uint32_t(kTexDim2D) << kAsyncUploadDimensionShift);
    // The flag lets a bad command take its normal place in the queue. It gets a handle and
    // completes like the others, but reports a failure and makes no device texture.
    command->invalid = true;
    const AsyncUploadHandle refused = m_Manager->QueueUpload(command);
    {
        LogCapture logs;
        m_Manager->SyncUpload(device, 22, refused, 4);
        EXPECT_TRUE(m_Manager->IsUploadDone(refused));
        EXPECT_EQ(logs.Count("AsyncResourceUpload failed."), 1);
    }

    // Crunched bytes that do not decode never reach the device.
    const AsyncUploadHandle crunched = Queue(23, 64, 64, nullptr, 0, kTexFormatDXT1Crunched);
    LogCapture crunchLogs;
    m_Manager->SyncUpload(device, 23, crunched, 4);
    // The file's pattern is no crunch stream, so decoding fails. Two messages are expected: one
    // from the decoding job and one from the upload step that finds no usable result.
    EXPECT_EQ(crunchLogs.Count("DoDeCruncherJob failed."), 1);
    EXPECT_EQ(crunchLogs.Count("AsyncResourceUpload failed."), 1);
    // The call log is not cleared between the three cases, so this covers all of them.
    EXPECT_TRUE(Uploads().empty());
}

TEST_F(AsyncUploadTest, CommandsComeBackFromThePoolWithANewGeneration)
{
    const AsyncUploadHandle handle = Queue(31, 4, 4);
    m_Manager->SyncUpload(device, 31, handle, 4);
    AsyncUploadCommand* again = m_Manager->GetCommand();
    // The finished command went back to the pool and is handed out again under the same index.
    // Index alone therefore does not identify an upload; the raised generation keeps the old
    // handle from matching the new use.
    EXPECT_EQ(again->index, handle.index);
    EXPECT_EQ(again->generation.load(), handle.version + 1);
    // The command was never queued, so it has to be given back by hand.
    m_Manager->ReturnCommand(again);
}

// Streamed textures through the engine-wide manager, the device's upload pair
// and the loader's hooks.
class StreamedTextureTest : public AsyncUploadTest
{
protected:
    void SetUp() override
    {
        AsyncUploadTest::SetUp();
        // Stays null when a store already exists, so that TearDown destroys only a store made
        // here.
        m_Store = GetPlayerPersistentObjectStore() == nullptr ? CreatePlayerPersistentObjectStore() : nullptr;
        // Lets textures name the short path "streamed.resS" while the bytes come from the
        // temporary file.
        GetPlayerPersistentObjectStore()->SetPathRemap("streamed.resS", m_Path.c_str());
        // Has to be saved before the wiring is installed, which puts its own loading hooks in
        // place.
        m_PreviousLoading = GetLoadingHooks();
        InstallTexturesWiring();
    }
    void TearDown() override
    {
        // The global hooks are undone before the base class takes down what they work with.
        SetGfxDeviceHooks(nullptr);
        SetLoadingHooks(m_PreviousLoading);
        if (m_Store != nullptr)
            DestroyPlayerPersistentObjectStore();
        AsyncUploadTest::TearDown();
    }
    // Builds a texture whose pixels are still in the stream: it sets path, offset and byte count
    // but queues nothing. The caller starts the upload through the loading callback or
    // QueueAsyncUpload.
    Texture2D* MakeStreamed(int32_t width, int32_t height, bool mips, const char* path, uint32_t size)
    {
        Texture2D* texture = MakeTexture();
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, mips ? kTextureCreateMipMap : 0u));
        texture->GetStreamData().path = CoreString(path);
        texture->GetStreamData().offset = 64;
        texture->GetStreamData().size = size;
        return texture;
    }
    PlayerPersistentObjectStore* m_Store = nullptr;
    LoadingHooks m_PreviousLoading;
};

TEST_F(StreamedTextureTest, ALoadedTextureQueuesItselfAndTheDeviceOperationsUploadItPadded)
{
    ASSERT_NE(GetAsyncUploadManager(), nullptr);
    // With this setting the 100 x 60 image is brought to 128 x 64 for the device. Halving 128 down
    // to 1 gives the 8 mip levels expected below.
    GetGraphicsCaps().npotSupport = 1;
    const uint32_t chain = uint32_t(CalculateMipChainSize(100, 60, kTexFormatRGBA32, 8));
    Texture2D* texture = MakeStreamed(100, 60, true, "streamed.resS", chain);
    texture->AwakeAfterLoadOnLoadingThread();
    const AsyncUploadHandle handle = texture->GetUploadHandle();
    ASSERT_TRUE(handle.IsValid());
    uint32_t command = 0, fence = 0;
    // The loader sees an upload as two plain numbers, a command and a fence. The fence is the
    // handle's version, and the pair is enough to ask later whether the upload has finished.
    GetLoadingHooks().getPendingUpload(*texture, command, fence);
    EXPECT_EQ(fence, handle.version);
    EXPECT_FALSE(GetLoadingHooks().isUploadFinished(command, fence));

    // One step from the player loop's slot, then the wait for the handle.
    ApplyAsyncUploadSettings(0, 4);
    // Returns once the upload behind the handle is complete, so the checks below need no further
    // updates. The cast is there because the parameter is not const.
    device.QueueAsyncUpload(int32_t(texture->GetTextureID()), const_cast<AsyncUploadHandle*>(&handle), 4);
    EXPECT_TRUE(GetLoadingHooks().isUploadFinished(command, fence));
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_TRUE(texture->UsesSecondTextureID());
    // The resampled copy under the first id, the padded one under the second.
    const std::vector<std::string> uploads = Uploads();
    // One command leads to two device uploads, since the texture keeps two versions of its image
    // under two ids.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find("128x64, format=4, mips=8, flags=1)"), std::string::npos) << uploads[0];
    EXPECT_EQ(uploads[1].find("UploadTexture2D(id=" + std::to_string(texture->GetSecondTextureID()) + ","), 0u);
    EXPECT_NE(uploads[1].find("128x64, format=4, mips=8,"), std::string::npos) << uploads[1];
}

TEST_F(StreamedTextureTest, PathsOutsideTheDataFolderAndShortStreamsAreRefused)
{
    struct Case
    {
        const char* path;
        uint32_t size;
    };
    const uint32_t image = 16 * 16 * 4;
    // An absolute path, a path that climbs out of the folder, and a permitted path whose stream is
    // 1020 bytes where the image needs 1024.
    const Case cases[] = {{"/etc/streamed.resS", image}, {"../streamed.resS", image}, {"streamed.resS", image - 4}};
    for (const Case& c : cases)
    {
        // Earlier cases must not show up in the upload check of this one.
        device.log.clear();
        Texture2D* texture = MakeStreamed(16, 16, false, c.path, c.size);
        texture->QueueAsyncUpload(kUploadTextureDefault, 0);
        const AsyncUploadHandle handle = texture->GetUploadHandle();
        // Capturing starts after the command is queued, because the refusal is reported while the
        // command is processed, not when it is queued.
        LogCapture logs;
        device.QueueAsyncUpload(int32_t(texture->GetTextureID()), const_cast<AsyncUploadHandle*>(&handle), 4);
        EXPECT_EQ(logs.Count("AsyncResourceUpload failed."), 1) << c.path << " " << c.size;
        EXPECT_TRUE(Uploads().empty()) << c.path;
    }
}

TEST_F(StreamedTextureTest, ARelativeStreamPathIsReadFromTheDataFolder)
{
    // Splits the temporary path at its last slash. The bare file name has no remap entry, so it
    // can be found only through the data folder.
    const std::string folder = m_Path.substr(0, m_Path.rfind('/'));
    const std::string name = m_Path.substr(m_Path.rfind('/') + 1);
    const CoreString previous = GetDataPath();
    SetDataPath(CoreString(folder.c_str()));
    Texture2D* texture = MakeStreamed(16, 16, false, name.c_str(), 16 * 16 * 4);
    texture->QueueAsyncUpload(kUploadTextureDefault, 0);
    const AsyncUploadHandle handle = texture->GetUploadHandle();
    device.QueueAsyncUpload(int32_t(texture->GetTextureID()), const_cast<AsyncUploadHandle*>(&handle), 4);
    // The data path is global, so it is restored before the ASSERT below, which could leave the
    // test early.
    SetDataPath(previous);
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("16x16, format=4, mips=1,"), std::string::npos) << uploads[0];
}

TEST_F(StreamedTextureTest, DestroyingATextureWaitsForItsUploadFirst)
{
    Texture2D* texture = MakeStreamed(16, 16, false, "streamed.resS", 16 * 16 * 4);
    texture->QueueAsyncUpload(kUploadTextureDefault, 0);
    const AsyncUploadHandle handle = texture->GetUploadHandle();
    // Nothing has updated the manager since the command was queued, so the upload is still open
    // when the texture is destroyed.
    ASSERT_FALSE(GetAsyncUploadManager()->IsUploadDone(handle));
    Destroy(texture);
    EXPECT_TRUE(GetAsyncUploadManager()->IsUploadDone(handle));
    // Uploaded, then deleted with the texture.
    ASSERT_EQ(Uploads().size(), 1u);
    // Both positions start at 0. If no deletion is logged, the final comparison fails, as 0 is not
    // greater than any upload position.
    size_t upload = 0, deleted = 0;
    for (size_t i = 0; i < device.log.size(); ++i)
    {
        if (device.log[i].rfind("UploadTexture2D(", 0) == 0)
            upload = i;
        if (device.log[i].rfind("DeleteTexture(", 0) == 0)
            deleted = i;
    }
    EXPECT_GT(deleted, upload);
}
TEST_F(StreamedTextureTest, AVolumeTextureQueuesItsWholeChainAndUploadsItInOneCall)
{
    GetGraphicsCaps().supports3DTextures = true;
    Texture3D* texture = MakeTexture<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, 4, kTexFormatRGBA32, true));
    // The whole chain is streamed as one block: 8x8x4, 4x4x2, 2x2x1 and 1x1x1, the 4 mips in the
    // expected call.
    const uint32_t chain = texture->GetDataSize();
    texture->GetStreamData().path = CoreString("streamed.resS");
    texture->GetStreamData().offset = 64;
    texture->GetStreamData().size = chain;
    texture->AwakeAfterLoadOnLoadingThread();
    const AsyncUploadHandle handle = texture->GetUploadHandle();
    ASSERT_TRUE(handle.IsValid());
    // The texture reports itself uploaded as soon as its command is queued. Whether the device
    // really has the data is answered by the handle, which is checked after the wait.
    EXPECT_TRUE(texture->IsUploaded());
    device.QueueAsyncUpload(int32_t(texture->GetTextureID()), const_cast<AsyncUploadHandle*>(&handle), 4);
    EXPECT_TRUE(GetAsyncUploadManager()->IsUploadDone(handle));
    const std::vector<std::string> uploads = Calls("UploadTexture3D(");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("size=" + std::to_string(chain) + ","), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[0].find("8x8x4, format=4, mips=4, flags=0)"), std::string::npos) << uploads[0];

    // A stream shorter than the chain is refused.
    device.log.clear();
    Texture3D* shorter = MakeTexture<Texture3D>();
    ASSERT_TRUE(shorter->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    shorter->GetStreamData().path = CoreString("streamed.resS");
    // The volume needs 4 x 4 x 4 texels of 4 bytes, 256 in all, and the stream offers 252.
    shorter->GetStreamData().size = 4 * 4 * 4 * 4 - 4;
    shorter->AwakeAfterLoadOnLoadingThread();
    const AsyncUploadHandle refused = shorter->GetUploadHandle();
    LogCapture logs;
    device.QueueAsyncUpload(int32_t(shorter->GetTextureID()), const_cast<AsyncUploadHandle*>(&refused), 4);
    EXPECT_EQ(logs.Count("AsyncResourceUpload failed."), 1);
    EXPECT_TRUE(Calls("UploadTexture3D(").empty());
}

TEST_F(StreamedTextureTest, CubesAndArraysStreamTheirWholeBlockIntoOneDeviceCall)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supports2DArrayTextures = caps.supportsCubemapArrayTextures = true;
    caps.maxCubeMapSize = 4096;
    caps.maxTextureArraySlices = 2048;
    // Takes the base class, so cube maps, arrays and cube map arrays go through the same steps.
    // The stream data must be set before the loading callback, which queues the command from it.
    auto stream = [](Texture& texture, uint32_t size)
    {
        texture.GetStreamData().path = CoreString("streamed.resS");
        texture.GetStreamData().offset = 64;
        texture.GetStreamData().size = size;
        texture.AwakeAfterLoadOnLoadingThread();
        return texture.GetUploadHandle();
    };

    Cubemap* cube = MakeTexture<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, 0));
    Texture2DArray* array = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    CubemapArray* cubes = MakeTexture<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    // Holds the total number of bytes in the stream apart from the size shown in the device call,
    // because the two differ for arrays. Three slices of 64 bytes stream 192 bytes but log 64, and
    // two cubes stream 12 faces, 768 bytes, but also log 64.
    struct Case
    {
        Texture* texture;
        uint32_t streamed;
        const char* call;
        const char* size;
        const char* arguments;
    };
    // The device gets the whole cube, one array slice, one cube array face.
    const Case cases[] = {
        {cube, 6 * 256, "UploadTextureCube(", "size=1536,", "face=256, format=4, mips=1, flags=1)"},
        {array, 3 * 64, "UploadTexture2DArray(", "size=64,", "4x4x3, format=4, mips=1, flags=0)"},
        {cubes, 12 * 64, "UploadTextureCubeArray(", "size=64,", "face=4, cubes=2, format=4, mips=1, flags=0)"},
    };
    for (const Case& c : cases)
    {
        // Names the device call in failure messages, so it is clear which of the three textures
        // failed.
        SCOPED_TRACE(c.call);
        device.log.clear();
        const AsyncUploadHandle handle = stream(*c.texture, c.streamed);
        ASSERT_TRUE(handle.IsValid());
        device.QueueAsyncUpload(int32_t(c.texture->GetTextureID()), const_cast<AsyncUploadHandle*>(&handle), 4);
        EXPECT_TRUE(GetAsyncUploadManager()->IsUploadDone(handle));
        const std::vector<std::string> uploads = Calls(c.call);
        // One call must carry all faces or slices; an upload per slice would log several.
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_NE(uploads[0].find(c.size), std::string::npos) << uploads[0];
        EXPECT_NE(uploads[0].find(c.arguments), std::string::npos) << uploads[0];
    }
    // The cube map samples clamped.
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
}
} // namespace
