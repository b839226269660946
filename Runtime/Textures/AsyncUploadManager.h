#pragma once

// Uploads of textures whose pixels stay in a resource file. A texture fills
// an AsyncUploadCommand and queues it; the one engine-wide
// AsyncUploadManager reads the bytes through the core's background reader
// into a fixed ring buffer, decrunches crunched data on a job, and creates
// the device texture within a per-frame time budget.
//
// Reads run in up to 32 slots, strictly in queue order; a command that the
// ring cannot take waits (held) until the ring drains, and the ring then
// grows to the command's size (the next power of two). The ring exists only
// while work is queued: the first resize after queueing makes it, the first
// resize that finds the manager idle frees it. The budget and the ring size
// come from the quality level (milliseconds and megabytes), handed down by
// the player loop; the device's pair of asynchronous-upload operations runs
// Update on the thread that executes the device.
//
// Sizes are 64-bit. A command whose bytes exceed 2 GiB or the texture's own
// chain, whose path is not an "archive:/" or data-folder-relative name, or
// whose crunched data cannot be decoded completes without a device texture
// and logs "AsyncResourceUpload failed."; a failed read prints "async
// texture load: failed to load %s from %s\n".
//
// A command's generation rises each time it completes, which makes every
// handle taken before done; it is atomic (release on completion, acquire in
// IsUploadDone) since any thread holding a handle reads it.
//
// Threading: GetCommand, QueueUpload and IsUploadDone from any thread;
// Update, WaitForOldestRead and the ring buffer on the device's thread; the
// reads fill ring memory on the reader's thread and jobs run on workers.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

class GfxDevice;

// The fixed buffer reads land in. One writer takes bytes and one reader
// gives them back in the same order; the offsets and the lap flag are
// atomic.
class AsyncUploadRingBuffer
{
public:
    // `size` rounded up to a power of two (a power of two is kept).
    explicit AsyncUploadRingBuffer(uint64_t size, MemoryLabel label = kMemGfxDevice);
    ~AsyncUploadRingBuffer();
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

    static uint64_t CapacityFor(uint64_t size);
    // `size` contiguous bytes, or null when they do not fit now.
    uint8_t* Allocate(uint64_t size);
    // Gives back the oldest `size` taken bytes.
    void Release(uint64_t size);
    uint64_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetData() const { return m_Data; }

private:
    uint8_t* m_Data = nullptr;
    MemoryLabel m_Label;
    uint64_t m_Capacity = 0;
    std::atomic<uint64_t> m_ReadOffset{0};
    std::atomic<uint64_t> m_WriteOffset{0};
    // 1 while the writer has wrapped to the start ahead of the reader.
    std::atomic<int32_t> m_Lap{0};
    std::atomic<uint64_t> m_WrapMark{0};
};

// Bits of AsyncUploadCommand::packed.
enum AsyncUploadPackedBits : uint32_t
{
    kAsyncUploadMipCountMask = 0xFF,
    kAsyncUploadAnisoShift = 8,
    kAsyncUploadDimensionShift = 14,
    kAsyncUploadLightmapShift = 18,
    kAsyncUploadFilterShift = 22,
    kAsyncUploadWrapShift = 25,
    kAsyncUploadColorSpaceShift = 27,
    kAsyncUploadDerivedImages = 1u << 29,
    kAsyncUploadSecondTexture = 1u << 30,
    kAsyncUploadHasMipMaps = 1u << 31,
};

enum AsyncUploadJobState : int32_t
{
    kAsyncUploadNoJob = 0,
    kAsyncUploadConversionJob = 1,
    kAsyncUploadDecrunchJob = 2,
};

// An image set derived from the read data by the conversion job.
struct AsyncUploadImageSet
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    TextureFormat format = kTexFormatUnknown;
};

struct AsyncUploadCommand
{
    // The pool's link (first, so that the command itself is pushed).
    LockFreeNode poolLink{};
    TextureID textureID = 0;
    TextureID secondTextureID = 0;
    // One image with all its mips.
    uint64_t dataSize = 0;
    uint64_t faceDataSize = 0;
    uint64_t sliceDataSize = 0;
    int32_t imageCount = 1;
    int32_t cubeCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    TextureFormat format = kTexFormatUnknown;
    uint32_t packed = 0;
    uint8_t* data = nullptr;
    // Decrunched data (label TempJobAlloc), freed after the upload.
    uint8_t* ownedData = nullptr;
    uint64_t ownedSize = 0;
    AsyncUploadImageSet padded;
    AsyncUploadImageSet scaled;
    int32_t derivedMipCount = 1;
    Texture* texture = nullptr;
    uint64_t fileOffset = 0;
    std::atomic<uint32_t> generation{1};
    uint64_t ringBytes = 0;
    JobFence fence;
    CoreString path;
    CoreString name;
    int32_t jobState = kAsyncUploadNoJob;
    // Set when filling found the command unusable: it completes failed.
    bool invalid = false;
    // The manager's index of the command (handles name it).
    uint32_t index = 0;

    int32_t GetMipCount() const { return int32_t(packed & kAsyncUploadMipCountMask); }
    int32_t GetDimension() const { return int32_t((packed >> kAsyncUploadDimensionShift) & 0xF); }
    int32_t GetLightmapFormat() const { return int32_t((packed >> kAsyncUploadLightmapShift) & 0xF); }
    int32_t GetColorSpace() const { return int32_t((packed >> kAsyncUploadColorSpaceShift) & 0x3); }
};

class AsyncUploadManager
{
public:
    enum
    {
        kReadSlotCount = 32,
        kPreallocated = 32,
    };

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // A command from the pool as it was left there, or a fresh one.
    AsyncUploadCommand* GetCommand();
    AsyncUploadHandle QueueUpload(AsyncUploadCommand* command);
    void ReturnCommand(AsyncUploadCommand* command);
    bool IsUploadDone(AsyncUploadHandle handle) const;
    // The per-frame work: completed reads to the ready queue (after any job),
    // uploads within `timeSliceMs` (or until `waitForTexture`'s command is
    // uploaded), then the ring resized and new reads started.
    void Update(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, TextureID waitForTexture);
    // Blocks on the read in the oldest slot, if any read is outstanding.
    void WaitForOldestRead();
    // Update until the handle is done (2 ms slices).
    void SyncUpload(GfxDevice& device, TextureID textureID, AsyncUploadHandle handle, int32_t bufferSizeMB);

    uint64_t GetRingSize() const { return m_CurrentRingSize; }
    uint64_t GetPeakRingSize() const { return m_PeakRingSize; }
    uint32_t GetIssuedCount() const { return m_IssuedCount; }
    uint32_t GetCompletedCount() const { return m_CompletedCount; }
    uint32_t GetQueuedCount() const { return m_QueuedCount.load(std::memory_order_acquire); }

private:
    struct ReadSlot
    {
        AsyncReadRequest request;
        Semaphore event;
    };

    AsyncUploadCommand* MakeCommand();
    LockFreeNode* TakeNode(LockFreeStack& stack);
    void ProcessReadSlots();
    void StartReads();
    void ResizeRing(int32_t bufferSizeMB);
    bool UploadCommand(GfxDevice& device, AsyncUploadCommand& command);
    void Complete(AsyncUploadCommand& command);
    static void DecrunchJob(void* userData);
    static void ConversionJob(void* userData);

    uint32_t m_IssuedCount = 0;
    uint32_t m_CompletedCount = 0;
    std::atomic<uint32_t> m_QueuedCount{0};
    uint64_t m_CurrentRingSize = 0;
    uint64_t m_WantedRingSize = 0;
    uint64_t m_PeakRingSize = 0;
    uint32_t m_OldestSlot = 0;
    uint32_t m_NextSlot = 0;
    LockFreeNode* m_HeldRequest = nullptr;
    ReadSlot m_Slots[kReadSlotCount];
    AsyncUploadRingBuffer* m_Ring = nullptr;
    LockFreeStack m_RequestNodes;
    LockFreeStack m_ReadyNodes;
    LockFreeStack m_CommandPool;
    LockFreeQueue* m_RequestQueue = nullptr;
    LockFreeQueue* m_ReadyQueue = nullptr;
    // Every command ever made, by index, in fixed chunks so that readers
    // need no lock.
    enum
    {
        kCommandChunkSize = 256,
        kCommandChunkCount = 1024,
    };
    std::atomic<AsyncUploadCommand*> m_CommandChunks[kCommandChunkCount] = {};
    std::atomic<uint32_t> m_CommandCount{0};
};

void InitializeAsyncUploadManager();
void CleanupAsyncUploadManager();
// Null before the texture classes start and after they stop.
AsyncUploadManager* GetAsyncUploadManager();

// The quality level's time slice (ms) and ring size (MB), handed down by the
// player loop's upload slot, which then runs the device's upload operation
// with them; the loader re-applies the last values while it integrates.
void ApplyAsyncUploadSettings(int32_t timeSliceMs, int32_t bufferSizeMB);
void ApplyAsyncUploadQualitySettings();
