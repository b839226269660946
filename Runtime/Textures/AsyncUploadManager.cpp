#include "Runtime/Textures/AsyncUploadManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/GLTextureSettings.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDecrunch.h"

namespace
{
constexpr uint64_t kMegabyte = 1048576;
constexpr int32_t kSyncTimeSliceMs = 2;

AsyncUploadManager* s_Manager = nullptr;
int32_t s_TimeSliceMs = 2;
int32_t s_BufferSizeMB = 4;

struct CommandChunk
{
    AsyncUploadCommand commands[256];
};

int32_t ReadStatus(const AsyncReadRequest& request)
{
    return __atomic_load_n(&request.status, __ATOMIC_ACQUIRE);
}

void SetStatus(AsyncReadRequest& request, int32_t status)
{
    __atomic_store_n(&request.status, status, __ATOMIC_RELEASE);
}

uint64_t ExtraBytes(TextureFormat format)
{
    return IsAnyCompressedTextureFormat(format) ? 0 : uint64_t(GetUncompressedBytesPerPixel(format));
}

uint64_t SetBytes(const AsyncUploadImageSet& set)
{
    return set.size * uint64_t(std::max(set.imageCount, 0)) + ExtraBytes(set.format);
}

bool IsPowerOfTwoSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
}
} // namespace

// --- Ring buffer ------------------------------------------------------------------

uint64_t AsyncUploadRingBuffer::CapacityFor(uint64_t size)
{
    uint64_t capacity = 1;
    while (capacity < size && capacity < (uint64_t(1) << 62))
        capacity <<= 1;
    return capacity;
}

AsyncUploadRingBuffer::AsyncUploadRingBuffer(uint64_t size, MemoryLabel label) : m_Label(label)
{
    const uint64_t capacity = CapacityFor(size);
    m_Data = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(label, size_t(capacity), 16));
    m_Capacity = m_Data != nullptr ? capacity : 0;
}

AsyncUploadRingBuffer::~AsyncUploadRingBuffer()
{
    if (m_Data != nullptr)
        ORVEX_FREE(m_Label, m_Data);
}

// The writer reads the lap flag before the read offset and the reader the
// write offset before the lap flag, each pairing with the order in which the
// other side stores them, so that neither sees a new offset with an old lap.
uint8_t* AsyncUploadRingBuffer::Allocate(uint64_t size)
{
    const int32_t lap = m_Lap.load(std::memory_order_acquire);
    const uint64_t read = m_ReadOffset.load(std::memory_order_acquire);
    const uint64_t write = m_WriteOffset.load(std::memory_order_relaxed);
    bool toStart = false;
    uint64_t space = 0;
    if (lap == 1)
        space = write < read ? read - 1 - write : 0;
    else if (write >= read)
    {
        space = m_Capacity - write;
        const uint64_t atStart = read == write ? m_Capacity : read;
        if (size > space && size <= atStart)
        {
            toStart = true;
            space = atStart;
        }
    }
    if (size == 0 || space < size)
        return nullptr;
    if (toStart && write != 0)
    {
        m_WrapMark.store(write, std::memory_order_relaxed);
        m_Lap.store(1, std::memory_order_release);
        m_WriteOffset.store(size, std::memory_order_release);
        return m_Data;
    }
    const uint64_t at = toStart ? 0 : write;
    m_WriteOffset.store(at + size, std::memory_order_release);
    return m_Data + at;
}

void AsyncUploadRingBuffer::Release(uint64_t size)
{
    const uint64_t write = m_WriteOffset.load(std::memory_order_acquire);
    const int32_t lap = m_Lap.load(std::memory_order_acquire);
    const uint64_t read = m_ReadOffset.load(std::memory_order_relaxed);
    bool toStart = false;
    uint64_t readable = 0;
    if (lap == 1)
    {
        const uint64_t mark = m_WrapMark.load(std::memory_order_relaxed);
        readable = mark > read ? mark - read : 0;
        if (readable == 0 && write != 0)
        {
            toStart = true;
            readable = write;
        }
    }
    else
        readable = write > read ? write - read : 0;
    const uint64_t amount = std::min(size, readable);
    if (toStart && read != 0)
    {
        m_ReadOffset.store(0, std::memory_order_relaxed);
        m_Lap.store(0, std::memory_order_release);
        m_ReadOffset.store(amount, std::memory_order_release);
        return;
    }
    m_ReadOffset.store(read + amount, std::memory_order_release);
}

// --- Manager ----------------------------------------------------------------------

AsyncUploadManager::AsyncUploadManager()
{
    m_RequestQueue = CreateLockFreeQueue();
    m_ReadyQueue = CreateLockFreeQueue();
    for (int32_t i = 0; i < kPreallocated; ++i)
    {
        m_RequestNodes.Push(CreateLockFreeNode());
        m_ReadyNodes.Push(CreateLockFreeNode());
        m_CommandPool.Push(&MakeCommand()->poolLink);
    }
    for (ReadSlot& slot : m_Slots)
    {
        slot.request.status = kAsyncReadNotQueued;
        slot.request.completionEvent = &slot.event;
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads still in flight write into the ring: let them finish first.
    for (ReadSlot& slot : m_Slots)
        if (ReadStatus(slot.request) == kAsyncReadPending && GetAsyncReadManager() != nullptr)
            GetAsyncReadManager()->WaitForRequest(&slot.request);
    for (LockFreeQueue* queue : {m_RequestQueue, m_ReadyQueue})
    {
        while (LockFreeNode* node = queue->Dequeue())
            DestroyLockFreeNode(node);
        DestroyLockFreeQueue(queue);
    }
    if (m_HeldRequest != nullptr)
        DestroyLockFreeNode(m_HeldRequest);
    for (LockFreeStack* stack : {&m_RequestNodes, &m_ReadyNodes})
        while (LockFreeNode* node = stack->Pop())
            DestroyLockFreeNode(node);
    const uint32_t count = m_CommandCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        AsyncUploadCommand* command =
            m_CommandChunks[i / kCommandChunkSize].load(std::memory_order_acquire) + (i % kCommandChunkSize);
        if (!command->fence.IsEmpty())
            SyncFence(command->fence);
        if (command->ownedData != nullptr)
            ORVEX_FREE(kMemTempJobAlloc, command->ownedData);
    }
    for (std::atomic<AsyncUploadCommand*>& chunk : m_CommandChunks)
    {
        AsyncUploadCommand* commands = chunk.load(std::memory_order_acquire);
        if (commands == nullptr)
            break;
        CommandChunk* record = reinterpret_cast<CommandChunk*>(commands);
        ORVEX_DELETE(record, kMemGfxDevice);
    }
    ORVEX_DELETE(m_Ring, kMemGfxDevice);
}

AsyncUploadCommand* AsyncUploadManager::MakeCommand()
{
    static Mutex s_MakeMutex;
    Mutex::AutoLock lock(s_MakeMutex);
    const uint32_t index = m_CommandCount.load(std::memory_order_relaxed);
    const uint32_t chunk = index / kCommandChunkSize;
    ORVEX_ASSERT(chunk < kCommandChunkCount, "too many upload commands");
    AsyncUploadCommand* commands = m_CommandChunks[chunk].load(std::memory_order_relaxed);
    if (commands == nullptr)
    {
        CommandChunk* record = ORVEX_NEW_ALIGNED(CommandChunk, kMemGfxDevice, 16);
        commands = record->commands;
        m_CommandChunks[chunk].store(commands, std::memory_order_release);
    }
    AsyncUploadCommand* command = commands + index % kCommandChunkSize;
    command->index = index;
    m_CommandCount.store(index + 1, std::memory_order_release);
    return command;
}

LockFreeNode* AsyncUploadManager::TakeNode(LockFreeStack& stack)
{
    LockFreeNode* node = stack.Pop();
    if (node == nullptr)
        node = CreateLockFreeNode();
    node->SetNext(nullptr);
    return node;
}

AsyncUploadCommand* AsyncUploadManager::GetCommand()
{
    LockFreeNode* link = m_CommandPool.Pop();
    AsyncUploadCommand* command = link != nullptr ? reinterpret_cast<AsyncUploadCommand*>(link) : MakeCommand();
    if (command->generation.load(std::memory_order_relaxed) == 0)
        command->generation.store(1, std::memory_order_relaxed);
    return command;
}

void AsyncUploadManager::ReturnCommand(AsyncUploadCommand* command)
{
    if (command != nullptr)
        m_CommandPool.Push(&command->poolLink);
}

AsyncUploadHandle AsyncUploadManager::QueueUpload(AsyncUploadCommand* command)
{
    AsyncUploadHandle handle;
    handle.index = command->index;
    handle.version = command->generation.load(std::memory_order_acquire);
    LockFreeNode* node = TakeNode(m_RequestNodes);
    node->SetData(0, command);
    m_RequestQueue->Enqueue(node);
    m_QueuedCount.fetch_add(1, std::memory_order_acq_rel);
    return handle;
}

bool AsyncUploadManager::IsUploadDone(AsyncUploadHandle handle) const
{
    if (!handle.IsValid() || handle.index >= m_CommandCount.load(std::memory_order_acquire))
        return true;
    const AsyncUploadCommand* command =
        m_CommandChunks[handle.index / kCommandChunkSize].load(std::memory_order_acquire) +
        handle.index % kCommandChunkSize;
    return command->generation.load(std::memory_order_acquire) != handle.version;
}

void AsyncUploadManager::Complete(AsyncUploadCommand& command)
{
    ++m_CompletedCount;
    command.generation.fetch_add(1, std::memory_order_acq_rel);
    if (command.generation.load(std::memory_order_relaxed) == 0)
        command.generation.store(1, std::memory_order_relaxed);
}

void AsyncUploadManager::Update(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, TextureID waitForTexture)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    const double slice = double(timeSliceMs) / 1000.0;
    auto elapsed = [&]() { return std::chrono::duration<double>(Clock::now() - start).count(); };

    ProcessReadSlots();

    bool waited = false;
    while (waitForTexture != 0 ? !waited : elapsed() < slice)
    {
        LockFreeNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(node->GetData(0));
        if (!command.fence.IsEmpty())
            SyncFence(command.fence);
        command.jobState = kAsyncUploadNoJob;
        const bool uploaded = !command.invalid && UploadCommand(device, command);
        if (command.ownedData != nullptr)
        {
            ORVEX_FREE(kMemTempJobAlloc, command.ownedData);
            command.ownedData = nullptr;
            command.ownedSize = 0;
        }
        if (!uploaded)
            ORVEX_ERROR("AsyncResourceUpload failed.");
        if (!command.name.empty())
            device.SetTextureName(command.textureID, command.name.c_str());
        const TextureID id = command.textureID;
        const uint64_t ringBytes = command.ringBytes;
        command.ringBytes = 0;
        command.invalid = false;
        Complete(command);
        if (m_Ring != nullptr)
            m_Ring->Release(ringBytes);
        ReturnCommand(&command);
        m_ReadyNodes.Push(node);
        if (waitForTexture != 0 && id == waitForTexture)
            waited = true;
    }
    ResizeRing(bufferSizeMB);
    StartReads();
}

void AsyncUploadManager::ProcessReadSlots()
{
    for (int32_t examined = 0; examined < kReadSlotCount; ++examined)
    {
        ReadSlot& slot = m_Slots[m_OldestSlot];
        const int32_t status = ReadStatus(slot.request);
        if (status == kAsyncReadPending || status == kAsyncReadNotQueued)
            return;
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(slot.request.userData);
        if (status == kAsyncReadComplete)
        {
            const bool crunched = IsCrunchTextureFormat(command.format);
            const bool derived = (command.packed & kAsyncUploadDerivedImages) != 0;
            if (!command.invalid && (crunched || derived))
            {
                if (command.jobState == kAsyncUploadNoJob)
                {
                    command.jobState = derived ? kAsyncUploadConversionJob : kAsyncUploadDecrunchJob;
                    JobFunction job = derived ? &ConversionJob : &DecrunchJob;
                    if (GetJobQueueThreadCount() > 0)
                        ScheduleJob(command.fence, job, &command);
                    else
                        job(&command);
                }
                if (!command.fence.IsEmpty() && !IsFenceDone(command.fence))
                    return;
            }
            LockFreeNode* node = TakeNode(m_ReadyNodes);
            node->SetData(0, &command);
            m_ReadyQueue->Enqueue(node);
        }
        else
        {
            if (m_Ring != nullptr)
                m_Ring->Release(command.ringBytes);
            command.ringBytes = 0;
            if (!command.fence.IsEmpty())
                SyncFence(command.fence);
            ConsolePrintf("async texture load: failed to load %s from %s\n", command.name.c_str(),
                          command.path.c_str());
            command.invalid = false;
            Complete(command);
            ReturnCommand(&command);
        }
        SetStatus(slot.request, kAsyncReadNotQueued);
        slot.request.userData = nullptr;
        slot.request.buffer = nullptr;
        m_OldestSlot = (m_OldestSlot + 1) % kReadSlotCount;
    }
}

void AsyncUploadManager::StartReads()
{
    if (m_Ring == nullptr)
        return;
    LockFreeNode* node = m_HeldRequest;
    m_HeldRequest = nullptr;
    if (node == nullptr)
        node = m_RequestQueue->Dequeue();
    while (node != nullptr)
    {
        ReadSlot& slot = m_Slots[m_NextSlot];
        if (ReadStatus(slot.request) != kAsyncReadNotQueued)
        {
            m_HeldRequest = node;
            return;
        }
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(node->GetData(0));
        const uint64_t readBytes = command.invalid ? 0 : command.dataSize * uint64_t(command.imageCount);
        uint64_t needed = readBytes + (command.invalid ? 0 : ExtraBytes(command.format));
        const bool derived = !command.invalid && (command.packed & kAsyncUploadDerivedImages) != 0;
        if (derived)
            needed += SetBytes(command.scaled) + SetBytes(command.padded);
        needed = std::max<uint64_t>((needed + 3) & ~uint64_t(3), 4);
        if (needed >= m_CurrentRingSize)
            m_WantedRingSize = std::max(m_WantedRingSize, needed);
        uint8_t* data = m_Ring->Allocate(needed);
        if (data == nullptr)
        {
            m_HeldRequest = node;
            return;
        }
        command.ringBytes = needed;
        command.data = data;
        if (derived)
        {
            command.scaled.data = data + readBytes + ExtraBytes(command.format);
            command.padded.data = command.scaled.data + SetBytes(command.scaled);
        }
        slot.request.buffer = data;
        slot.request.size = readBytes;
        slot.request.offset = command.fileOffset;
        slot.request.path = command.path;
        slot.request.userData = &command;
        slot.request.operation = kAsyncReadOperationRead;
        if (command.invalid)
            // Nothing to read: completes at once and fails its upload.
            SetStatus(slot.request, kAsyncReadComplete);
        else
            QueueAsyncRead(&slot.request);
        ++m_IssuedCount;
        m_RequestNodes.Push(node);
        m_NextSlot = (m_NextSlot + 1) % kReadSlotCount;
        node = m_RequestQueue->Dequeue();
    }
}

void AsyncUploadManager::ResizeRing(int32_t bufferSizeMB)
{
    if (m_IssuedCount != m_CompletedCount)
        return;
    uint32_t issued = m_IssuedCount;
    if (m_HeldRequest == nullptr && m_QueuedCount.compare_exchange_strong(issued, 0, std::memory_order_acq_rel))
    {
        ORVEX_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = nullptr;
        m_CurrentRingSize = m_WantedRingSize = 0;
        m_IssuedCount = m_CompletedCount = 0;
        return;
    }
    m_WantedRingSize = std::max(m_WantedRingSize, uint64_t(std::max(bufferSizeMB, 0)) * kMegabyte);
    if (m_WantedRingSize > m_CurrentRingSize || m_Ring == nullptr)
    {
        ORVEX_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = ORVEX_NEW(AsyncUploadRingBuffer, kMemGfxDevice, std::max<uint64_t>(m_WantedRingSize, 4));
        m_CurrentRingSize = m_Ring->GetCapacity();
        if (m_CurrentRingSize == 0)
        {
            // Out of memory: try again on the next update.
            ORVEX_DELETE(m_Ring, kMemGfxDevice);
            m_Ring = nullptr;
        }
        m_PeakRingSize = std::max(m_PeakRingSize, m_CurrentRingSize);
    }
}

void AsyncUploadManager::WaitForOldestRead()
{
    if (m_IssuedCount == 0 || GetAsyncReadManager() == nullptr)
        return;
    GetAsyncReadManager()->WaitForRequest(&m_Slots[m_OldestSlot].request);
}

void AsyncUploadManager::SyncUpload(GfxDevice& device, TextureID textureID, AsyncUploadHandle handle,
                                    int32_t bufferSizeMB)
{
    while (!IsUploadDone(handle))
    {
        Update(device, kSyncTimeSliceMs, bufferSizeMB, textureID);
        if (IsUploadDone(handle))
            break;
        WaitForOldestRead();
    }
}

void AsyncUploadManager::DecrunchJob(void* userData)
{
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(userData);
    size_t size = size_t(command.dataSize);
    TextureFormat format = command.format;
    const int32_t faces = command.GetDimension() == kTexDim2D ? 1 : 6;
    uint8_t* decoded = DecrunchTextureData(command.data, size, format, command.GetMipCount(), command.width,
                                           command.height, faces, kMemTempJobAlloc);
    if (decoded == nullptr)
    {
        // Crunched bytes never reach the device as if they were decoded.
        ORVEX_ERROR("DoDeCruncherJob failed.");
        command.invalid = true;
        return;
    }
    command.ownedData = decoded;
    command.ownedSize = size;
    command.dataSize = size;
    command.format = format;
    command.uploadFlags &= ~uint32_t(kUploadTextureDefault);
    if (command.GetDimension() == kTexDimCube)
        command.faceDataSize = size / 6;
}

namespace
{
TextureImageSource MakeImageSource(const uint8_t* data, uint64_t imageSize, int32_t imageCount, int32_t width,
                                   int32_t height, TextureFormat format, int32_t mipCount)
{
    TextureImageSource source;
    source.data = data;
    source.size = imageSize * uint64_t(std::max(imageCount, 0));
    source.width = width;
    source.height = height;
    source.format = format;
    source.imageSize = imageSize;
    source.imageCount = imageCount;
    source.mipCount = mipCount;
    return source;
}
} // namespace

void AsyncUploadManager::ConversionJob(void* userData)
{
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(userData);
    const TextureImageSource source = MakeImageSource(command.data, command.dataSize, command.imageCount, command.width,
                                                      command.height, command.format, command.GetMipCount());
    auto describe = [&](const AsyncUploadImageSet& set)
    {
        return MakeImageSource(set.data, set.size, set.imageCount, set.width, set.height, set.format,
                               command.derivedMipCount);
    };
    const TextureImageSource scaled = describe(command.scaled);
    const TextureImageSource padded = describe(command.padded);
    for (int32_t image = 0; image < command.imageCount; ++image)
    {
        for (int32_t mip = 0; mip < command.derivedMipCount; ++mip)
        {
            if (command.GetLightmapFormat() != 6 && command.scaled.width != 0 && command.scaled.height != 0)
                CopyMipIntoPaddedImage(source, scaled, image, mip, false, true);
            CopyMipIntoPaddedImage(source, padded, image, mip, true, false);
        }
    }
}

bool AsyncUploadManager::UploadCommand(GfxDevice& device, AsyncUploadCommand& command)
{
    GLTextureSettings settings;
    settings.Reset();
    settings.m_FilterMode = int32_t((command.packed >> kAsyncUploadFilterShift) & 0x7);
    settings.m_Aniso = int32_t((command.packed >> kAsyncUploadAnisoShift) & 0x3F);
    settings.m_MipBias = command.mipBias;
    settings.m_WrapMode = int32_t((command.packed >> kAsyncUploadWrapShift) & 0x3);
    settings.InvalidateFilterForFormat(command.format);
    const int32_t colorSpace = command.GetColorSpace();
    const bool hasMips = (command.packed & kAsyncUploadHasMipMaps) != 0;
    const uint8_t* data = command.ownedData != nullptr ? command.ownedData : command.data;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t mips = std::max(1, command.GetMipCount());
    switch (command.GetDimension())
    {
    case kTexDim2D:
    {
        auto upload = [&](TextureID id, const uint8_t* bytes, uint64_t size, int32_t width, int32_t height,
                          int32_t mipCount, TextureFormat format)
        {
            Texture2DUploadRecord record;
            record.device = &device;
            record.id = id;
            record.data = bytes;
            record.size = size;
            record.width = width;
            record.height = height;
            record.mipCount = mipCount;
            record.format = format;
            record.flags = command.uploadFlags;
            record.lightmapFormat = command.GetLightmapFormat();
            record.colorSpace = colorSpace;
            record.mipSkipLimit = Texture::GetMasterTextureLimit();
            return UploadTexture2DMipChain(record);
        };
        bool result = true;
        device.DeleteTexture(command.textureID);
        if ((command.packed & kAsyncUploadDerivedImages) == 0)
        {
            const bool npot = !IsPowerOfTwoSize(command.width, command.height);
            result =
                upload(command.textureID, data, command.dataSize, command.width, command.height, mips, command.format);
            settings.Apply(device, command.textureID, kTexDim2D, hasMips, colorSpace, 2, npot);
            if ((command.packed & kAsyncUploadSecondTexture) != 0)
            {
                result = upload(command.secondTextureID, data, command.dataSize, command.width, command.height, mips,
                                command.format);
                settings.Apply(device, command.secondTextureID, kTexDim2D, hasMips, colorSpace, 2, npot);
            }
            return result;
        }
        const AsyncUploadImageSet& padded = command.padded;
        const AsyncUploadImageSet& scaled = command.scaled;
        TextureID paddedID = command.textureID;
        if (command.GetLightmapFormat() == 6)
            result = upload(command.textureID, padded.data, padded.size, padded.width, padded.height,
                            command.derivedMipCount, padded.format);
        else
        {
            result = upload(command.textureID, scaled.data, scaled.size, scaled.width, scaled.height,
                            command.derivedMipCount, scaled.format);
            settings.Apply(device, command.textureID, kTexDim2D, hasMips, colorSpace, 2,
                           !IsPowerOfTwoSize(scaled.width, scaled.height));
            if ((command.packed & kAsyncUploadSecondTexture) != 0)
            {
                device.DeleteTexture(command.secondTextureID);
                result = upload(command.secondTextureID, padded.data, padded.size, padded.width, padded.height,
                                command.derivedMipCount, padded.format);
                paddedID = command.secondTextureID;
            }
        }
        settings.Apply(device, paddedID, kTexDim2D, hasMips, colorSpace, 2, false);
        return result;
    }
    case kTexDim3D:
        if (caps.supports3DTextures)
        {
            device.UploadTexture3D(command.textureID, data, size_t(command.dataSize), command.width, command.height,
                                   command.depth, command.format, mips, command.uploadFlags);
            settings.Apply(device, command.textureID, kTexDim3D, hasMips, colorSpace, 2, false);
        }
        return true;
    case kTexDimCube:
    {
        device.DeleteTexture(command.textureID);
        uint64_t size = command.dataSize;
        uint64_t faceSize = command.faceDataSize;
        TextureFormat format = command.format;
        uint32_t flags = command.uploadFlags;
        uint8_t* decoded = nullptr;
        if (IsCrunchTextureFormat(format))
        {
            size_t decodedSize = size_t(size);
            decoded =
                DecrunchTextureData(data, decodedSize, format, mips, command.width, command.width, 6, kMemTempAlloc);
            if (decoded == nullptr)
                return false;
            data = decoded;
            size = decodedSize;
            faceSize = size / 6;
            flags &= ~uint32_t(kUploadTextureDefault);
        }
        device.UploadTextureCube(command.textureID, data, size_t(size), int32_t(faceSize), format, mips, flags);
        if (decoded != nullptr)
            ORVEX_FREE(kMemTempAlloc, decoded);
        settings.Apply(device, command.textureID, kTexDimCube, hasMips, colorSpace, 2, false);
        return true;
    }
    case kTexDim2DArray:
        if (caps.supports2DArrayTextures)
        {
            device.UploadTexture2DArray(command.textureID, data, size_t(command.sliceDataSize), command.width,
                                        command.height, command.depth, command.format, mips, command.uploadFlags);
            settings.Apply(device, command.textureID, kTexDim2DArray, hasMips, colorSpace, 2, false);
        }
        return true;
    case kTexDimCubeArray:
        if (caps.supportsCubemapArrayTextures)
        {
            device.UploadTextureCubeArray(command.textureID, data, size_t(command.sliceDataSize), command.width,
                                          command.cubeCount, command.format, mips, command.uploadFlags);
            settings.Apply(device, command.textureID, kTexDimCubeArray, hasMips, colorSpace, 2, false);
        }
        return true;
    default:
        return false;
    }
}

// --- Engine-wide instance ---------------------------------------------------------

void InitializeAsyncUploadManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW_ALIGNED(AsyncUploadManager, kMemDefault, 16);
}

void CleanupAsyncUploadManager()
{
    ORVEX_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_Manager;
}

void ApplyAsyncUploadSettings(int32_t timeSliceMs, int32_t bufferSizeMB)
{
    s_TimeSliceMs = timeSliceMs;
    s_BufferSizeMB = bufferSizeMB;
    ApplyAsyncUploadQualitySettings();
}

void ApplyAsyncUploadQualitySettings()
{
    if (IsGfxDevice())
        GetGfxDevice().SetAsyncUploadSettings(s_TimeSliceMs, s_BufferSizeMB, 0);
}
