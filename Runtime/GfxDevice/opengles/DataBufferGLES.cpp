/*
 * Pools GL buffers by usage kind and size and tracks by frame number when the GPU has finished
 * with them, so that a buffer is reused only after the last frame that drew from it has completed.
 * Draws stamp a buffer with the current frame; a released buffer goes to the free list if that
 * frame is done and waits in the pending list otherwise. AdvanceFrame, run once per frame, learns
 * which frames have completed, moves pending buffers over and periodically deletes idle ones. The
 * constant buffer set builds on the pool: values collect in CPU shadows, and dirty shadows are
 * uploaded just before binding, into another buffer if the current one is in flight.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

using namespace gles;

namespace
{
constexpr int32_t kInvalidTarget = static_cast<int32_t>(0xDEADDEAD);

BufferManagerGLES* s_Manager = nullptr;

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

bool HasCopyTargets()
{
    return Caps().hasBufferCopy;
}

bool ValidKind(int32_t kind)
{
    return kind >= 0 && kind < kDataBufferUsageCount;
}
} // namespace

GLenum GetDataBufferUsageHint(int32_t kind)
{
    // Kind 3 holds stream output, which the GPU itself writes and reads, hence the COPY hint. An
    // unknown kind is logged and treated as dynamic.
    switch (kind)
    {
    case 0:
    case 4:
    case 7:
        return GL_STATIC_DRAW;
    case 2:
    case 6:
        return GL_STREAM_DRAW;
    case 3:
        return GL_STATIC_COPY;
    case 1:
    case 5:
    case 8:
    case 9:
    case 10:
        return GL_DYNAMIC_DRAW;
    default:
        ConsolePrintf("ERROR: Invalid DataBufferGLES usage: %d\n", kind);
        return GL_DYNAMIC_DRAW;
    }
}

int32_t GetDataBufferTargetIndex(int32_t kind)
{
    // Index 2 is returned only where buffer copies are supported. On Mali the vertex kinds (0 to
    // 2) still use 1 and the index kinds (4 to 6) still use 0, while the remaining kinds depend on
    // copy support alone.
    const bool copy = HasCopyTargets();
    const bool ownTargets = copy && !Caps().isMaliGpu;
    if (kind >= 0 && kind <= 2)
        return ownTargets ? 2 : 1;
    if (kind >= 4 && kind <= 6)
        return ownTargets ? 2 : 0;
    if (kind == 3 || (kind >= 7 && kind <= 10))
        return copy ? 2 : 1;
    return kInvalidTarget;
}

// All three entry points are needed, since AdvanceFrame creates, polls and deletes fences. Where
// this is false, frame completion is counted instead of measured.
bool HasFenceSyncGLES(const ApiGLES& api)
{
    return api.gl.glFenceSync != nullptr && api.gl.glClientWaitSync != nullptr && api.gl.glDeleteSync != nullptr &&
           Caps().glLevel != 1;
}

// --- DataBufferGLES ---

DataBufferGLES::DataBufferGLES(BufferManagerGLES& manager, uint64_t size, int32_t kind, bool allocate)
    : m_Manager(&manager), m_Size(size), m_Usage(kind), m_UsageHint(GetDataBufferUsageHint(kind))
{
    // Without `allocate` only the size is noted, and storage is made by the first Upload, Map,
    // CopyFrom or EnsureSize. A first upload of the full size can then create and fill the storage
    // in one call.
    if (allocate)
    {
        RecreateStorage(size);
        manager.Api().ClearBuffer(m_Buffer, GetDataBufferTargetIndex(m_Usage), static_cast<GLsizeiptr>(size));
    }
}

// The GL buffer isn't deleted here; DestroyBuffer must first delete or forget it.
DataBufferGLES::~DataBufferGLES() = default;

void DataBufferGLES::DeleteGLBuffer()
{
    if (m_Buffer != 0)
        m_Manager->Api().DeleteBuffer(m_Buffer);
    m_Buffer = 0;
}

void DataBufferGLES::RecreateStorage(uint64_t size)
{
    RecreateStorageWithData(size, nullptr);
}

void DataBufferGLES::RecreateStorageWithData(uint64_t size, const void* data)
{
    ApiGLES& api = m_Manager->Api();
    const int32_t target = GetDataBufferTargetIndex(m_Usage);
    // An existing GL name is kept and only its storage is specified again, which discards the old
    // contents. With null `data` the new contents are undefined.
    if (m_Buffer != 0)
        api.BufferData(m_Buffer, target, static_cast<GLsizeiptr>(size), data, m_UsageHint);
    else
        m_Buffer = api.CreateBuffer(target, static_cast<GLsizeiptr>(size), data, m_UsageHint);
    m_Size = size;
    m_StorageAllocated = 1;
    m_LastCreationFrame = m_Manager->CurrentFrame();
}

void DataBufferGLES::EnsureSize(uint64_t size)
{
    // Growing loses the contents, and allocated storage never shrinks here. Before the first
    // allocation `m_Size` becomes `size` even if that is smaller.
    if (m_StorageAllocated == 0 || size > m_Size)
        RecreateStorage(size);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t size, const void* data)
{
    if (m_StorageAllocated == 0)
    {
        if (offset == 0 && size == m_Size)
        {
            RecreateStorageWithData(size, data);
            m_LastWriteFrame = m_Manager->CurrentFrame();
            return;
        }
        // A partial first write needs storage of the full size to land in; the bytes outside the
        // written range stay undefined.
        RecreateStorage(m_Size);
    }
    // Null data, a zero size or a range ending past `m_Size` leaves the contents as they are.
    if (data != nullptr && size > 0 && offset + size <= m_Size)
        m_Manager->Api().BufferSubData(m_Buffer, GetDataBufferTargetIndex(m_Usage), static_cast<GLintptr>(offset),
                                       static_cast<GLsizeiptr>(size), data);
    m_LastWriteFrame = m_Manager->CurrentFrame();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t size, GLbitfield access)
{
    if (m_StorageAllocated == 0)
        RecreateStorage(m_Size);
    // Remembered for Unmap, so that a mapping made only for reading doesn't count as a write.
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0 ? 1 : 0;
    return m_Manager->Api().MapBufferRange(m_Buffer, GetDataBufferTargetIndex(m_Usage), static_cast<GLintptr>(offset),
                                           static_cast<GLsizeiptr>(size), access);
}

void DataBufferGLES::Unmap()
{
    m_Manager->Api().UnmapBuffer(m_Buffer, GetDataBufferTargetIndex(m_Usage));
    if (m_ReadOnlyMapping == 0)
        m_LastWriteFrame = m_Manager->CurrentFrame();
}

void DataBufferGLES::FlushMappedRange(uint64_t offset, uint64_t size)
{
    if (Caps().hasBufferMapRange)
        m_Manager->Api().FlushMappedBufferRange(m_Buffer, GetDataBufferTargetIndex(m_Usage),
                                                static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size));
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset,
                              uint64_t size)
{
    // Only the destination's storage is created on demand; the source must already have its own.
    if (m_StorageAllocated == 0)
        RecreateStorage(m_Size);
    m_Manager->Api().CopyBufferSubData(source.m_Buffer, m_Buffer, static_cast<GLintptr>(sourceOffset),
                                       static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
    m_LastWriteFrame = m_Manager->CurrentFrame();
}

void DataBufferGLES::RecordRender()
{
    m_LastRenderFrame = m_Manager->CurrentFrame();
}

void DataBufferGLES::RecordWrite()
{
    m_LastWriteFrame = m_Manager->CurrentFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    // True while the last drawing frame has been reached but not completed. Drawn in frame 7, with
    // frame 8 current and 6 completed, the buffer is in flight; once 7 completes it no longer is.
    // The manager's IsDoneWith is the exact opposite.
    return m_Manager->CurrentFrame() >= m_LastRenderFrame && m_Manager->LastCompletedFrame() < m_LastRenderFrame;
}

// --- BufferManagerGLES ---

BufferManagerGLES& BufferManagerGLES::Get()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(BufferManagerGLES, kMemGfxDevice);
    return *s_Manager;
}

bool BufferManagerGLES::Exists()
{
    return s_Manager != nullptr;
}

void BufferManagerGLES::Destroy()
{
    if (s_Manager == nullptr)
        return;
    // Buffers still held by callers are in neither list and aren't touched. The destructor's own
    // ReleaseAll then finds the lists empty.
    s_Manager->ReleaseAll();
    ORVEX_DELETE(s_Manager, kMemGfxDevice);
    s_Manager = nullptr;
}

BufferManagerGLES::BufferManagerGLES(ApiGLES* api) : m_Api(api) {}

BufferManagerGLES::~BufferManagerGLES()
{
    ReleaseAll();
}

ApiGLES& BufferManagerGLES::Api() const
{
    // Without an api of its own the manager looks up the global one at each call, so it follows a
    // change of `gGL`.
    return m_Api != nullptr ? *m_Api : *gGL;
}

bool BufferManagerGLES::IsDoneWith(const DataBufferGLES& buffer) const
{
    const uint32_t rendered = buffer.GetLastRenderFrame();
    return m_CurrentFrame < rendered || m_LastCompletedFrame >= rendered;
}

size_t BufferManagerGLES::FreeCount(int32_t kind) const
{
    return ValidKind(kind) ? m_Free[kind].size() : 0;
}

DataBufferGLES* BufferManagerGLES::AcquireBuffer(uint64_t size, int32_t kind, bool clear)
{
    // Callers must be ready for null, which is returned for a size above the limit.
    if (size > kDataBufferMaxSize)
    {
        ConsolePrintf("ERROR: DataBufferGLES of %llu bytes exceeds the GL limit of %llu bytes\n",
                      static_cast<unsigned long long>(size), static_cast<unsigned long long>(kDataBufferMaxSize));
        return nullptr;
    }
    if (ValidKind(kind))
    {
        std::multimap<uint64_t, DataBufferGLES*>& list = m_Free[kind];
        // Takes the smallest free buffer that fits, unless it wastes too much: for 1000 bytes,
        // sizes 1000 to 1499 are accepted and 1500 is not. The result can therefore be larger than
        // asked for, and without `clear` it still holds old data.
        auto found = list.lower_bound(size);
        // 64-bit: size * 3 cannot overflow below the limit.
        if (found != list.end() && found->first < size * 3 / 2)
        {
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            if (clear)
                Api().ClearBuffer(buffer->GetBuffer(), GetDataBufferTargetIndex(kind),
                                  static_cast<GLsizeiptr>(buffer->GetSize()));
            return buffer;
        }
    }
    return ORVEX_NEW(DataBufferGLES, kMemGfxDevice, *this, size, kind, clear);
}

void BufferManagerGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // An invalid kind has no free list to index, so the buffer is destroyed at once.
    if (!ValidKind(buffer->GetUsage()))
    {
        DestroyBuffer(buffer, false);
        return;
    }
    // The caller gives up the buffer here, since the next AcquireBuffer may hand it to someone
    // else. It is filed under its real size, not the size once requested.
    if (IsDoneWith(*buffer))
        m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
    else
        m_Pending.push_back(buffer);
}

void BufferManagerGLES::AdvanceFrame()
{
    ApiGLES& api = Api();
    if (HasFenceSyncGLES(api))
    {
        // Fences are stored in frame order, so polling stops at the first one not yet signaled.
        // The zero timeout keeps this from blocking.
        size_t done = 0;
        for (; done < m_Fences.size(); ++done)
        {
            const GLenum result = api.gl.glClientWaitSync(m_Fences[done].sync, 0, 0);
            if (result != GL_ALREADY_SIGNALED)
                break;
            m_LastCompletedFrame = m_Fences[done].frame;
            api.gl.glDeleteSync(m_Fences[done].sync);
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + static_cast<std::ptrdiff_t>(done));
        // The new fence follows the commands of the frame now ending, so it carries that frame's
        // number and must be added before the counter advances.
        m_Fences.push_back(Fence{api.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
    }
    else
    {
        // Without fences both counters advance by one per frame, so a frame counts as completed
        // after a fixed number of frames.
        m_LastCompletedFrame += 1;
    }
    m_CurrentFrame += 1;
    // Runs after both counters have moved, so buffers of frames just found complete become
    // reusable at once.
    ProcessPendingReleases();
    if (m_CurrentFrame % 10 == 0)
        CollectGarbage();
}

void BufferManagerGLES::ProcessPendingReleases()
{
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (IsDoneWith(*buffer))
        {
            m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
            // The last entry fills the gap, so `i` stays put to examine the moved entry next. The
            // order of the pending list doesn't matter.
            m_Pending[i] = m_Pending.back();
            m_Pending.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

void BufferManagerGLES::CollectGarbage()
{
    // min(size * 50 / 300000, 50): 50 points from 300000 bytes up.
    for (std::multimap<uint64_t, DataBufferGLES*>& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            // The score is the frames since the last draw plus the size points, and 59 is enough
            // to delete. A buffer of 300000 bytes or more goes after 9 idle frames, one of 6000
            // bytes (1 point) after 58, each at the next collection, which runs every tenth frame.
            const uint32_t idle = m_CurrentFrame - buffer->GetLastRenderFrame();
            const float sizeScore = std::min(static_cast<float>(buffer->GetSize()) * 50.0f / 300000.0f, 50.0f);
            const double score = static_cast<double>(idle) + static_cast<double>(sizeScore);
            if (score >= 59.0 && IsDoneWith(*buffer))
            {
                it = list.erase(it);
                DestroyBuffer(buffer, false);
            }
            else
            {
                ++it;
            }
        }
    }
}

void BufferManagerGLES::DestroyBuffer(DataBufferGLES* buffer, bool forget)
{
    if (forget)
        buffer->ForgetGLBuffer();
    else
        buffer->DeleteGLBuffer();
    ORVEX_DELETE(buffer, kMemGfxDevice);
}

void BufferManagerGLES::ReleaseAll()
{
    for (DataBufferGLES* buffer : m_Pending)
        DestroyBuffer(buffer, false);
    m_Pending.clear();
    for (std::multimap<uint64_t, DataBufferGLES*>& list : m_Free)
    {
        for (auto& entry : list)
            DestroyBuffer(entry.second, false);
        list.clear();
    }
    // With no fences waiting, no api is needed, so this can run when neither api pointer is set.
    if (!m_Fences.empty() && (m_Api != nullptr || gGL != nullptr) && Api().gl.glDeleteSync != nullptr)
    {
        for (const Fence& fence : m_Fences)
            Api().gl.glDeleteSync(fence.sync);
    }
    m_Fences.clear();
}

// Lets go of everything without deleting GL buffers or fences, for when the context that owned
// them is gone.
void BufferManagerGLES::ForgetAll()
{
    for (DataBufferGLES* buffer : m_Pending)
        DestroyBuffer(buffer, true);
    m_Pending.clear();
    for (std::multimap<uint64_t, DataBufferGLES*>& list : m_Free)
    {
        for (auto& entry : list)
            DestroyBuffer(entry.second, true);
        list.clear();
    }
    m_Fences.clear();
}

// --- ConstantBufferSetGLES ---

int32_t ConstantBufferSetGLES::IndexOf(uint32_t key) const
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i] == key)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ConstantBufferSetGLES::Create(int32_t name, int32_t size, const void* data)
{
    // Sizes outside 1 to 65535 are refused with -1. Any other result is an index that stays valid
    // until Clear, because records are only ever appended.
    if (size <= 0 || size > 0xFFFF)
        return -1;
    const uint32_t key = Key(name, size);
    const int32_t existing = IndexOf(key);
    if (existing >= 0)
    {
        Record& record = *m_Records[existing];
        if (data != nullptr)
            std::memcpy(record.shadow.data(), data, static_cast<size_t>(size));
        // Marked dirty even without new data, so the next UpdateAndBind uploads the shadow again.
        record.dirty = 1;
        return existing;
    }
    Record* record = ORVEX_NEW(Record, kMemGfxDevice);
    record->shadow.assign(static_cast<size_t>(size), 0);
    if (data != nullptr)
        std::memcpy(record->shadow.data(), data, static_cast<size_t>(size));
    record->buffer = BufferManagerGLES::Get().AcquireBuffer(static_cast<uint64_t>(size), 8, false);
    m_Records.push_back(record);
    m_Keys.push_back(key);
    return static_cast<int32_t>(m_Records.size() - 1);
}

int32_t ConstantBufferSetGLES::Find(int32_t name, int32_t bindIndex, int32_t size)
{
    const int32_t index = IndexOf(Key(name, size));
    // The lookup also assigns the bind point. After ResetBindings, only the records found again
    // are bound by UpdateAndBind.
    if (index >= 0)
        m_Records[index]->bindIndex = static_cast<int16_t>(bindIndex);
    return index;
}

void ConstantBufferSetGLES::ResetBindings()
{
    for (Record* record : m_Records)
        record->bindIndex = -1;
}

void ConstantBufferSetGLES::SetValue(int32_t index, int32_t offset, const void* data, int32_t size)
{
    if (index < 0 || index >= Count() || data == nullptr || offset < 0 || size <= 0)
        return;
    Record& record = *m_Records[index];
    if (static_cast<size_t>(offset) + static_cast<size_t>(size) > record.shadow.size())
        return;
    uint8_t* target = record.shadow.data() + offset;
    // Writing equal bytes leaves the record clean and saves an upload.
    if (std::memcmp(target, data, static_cast<size_t>(size)) == 0)
        return;
    std::memcpy(target, data, static_cast<size_t>(size));
    record.dirty = 1;
}

void ConstantBufferSetGLES::LinkStereo(uint32_t leftKey, uint32_t rightKey, uint32_t sharedKey, int32_t)
{
    const int32_t shared = IndexOf(sharedKey);
    if (shared < 0)
        return;
    const int32_t left = IndexOf(leftKey);
    const int32_t right = IndexOf(rightKey);
    // A missing eye record leaves null, for which UpdateAndBind falls back to the shared record's
    // own buffer.
    m_Records[shared]->alternates[0] = left >= 0 ? m_Records[left] : nullptr;
    m_Records[shared]->alternates[1] = right >= 0 ? m_Records[right] : nullptr;
}

void ConstantBufferSetGLES::UpdateAndBind(int32_t eye, bool skipIdentical)
{
    BufferManagerGLES& manager = BufferManagerGLES::Get();
    for (Record* record : m_Records)
    {
        Record* used = record;
        if (eye == 0 || eye == 1)
        {
            // Equal alternates, including two nulls, mean that the record doesn't differ between
            // the eyes.
            if (skipIdentical && record->alternates[0] == record->alternates[1])
                continue;
            if (record->alternates[eye] != nullptr)
                used = record->alternates[eye];
        }
        if (used->dirty != 0)
        {
            // The GPU may still read the old contents, so the buffer is swapped for another
            // instead of being overwritten. The whole shadow is then uploaded, because the
            // replacement holds none of the earlier values.
            if (used->buffer != nullptr && used->buffer->IsInFlight())
            {
                manager.ReleaseBuffer(used->buffer);
                used->buffer = manager.AcquireBuffer(used->shadow.size(), 8, false);
            }
            if (used->buffer != nullptr)
                used->buffer->Upload(0, used->shadow.size(), used->shadow.data());
            used->dirty = 0;
        }
        // The bind point is the shared record's, while the contents may come from the eye's
        // alternate.
        if (record->bindIndex >= 0 && used->buffer != nullptr)
            manager.Api().BindUniformBuffer(static_cast<GLuint>(record->bindIndex), used->buffer->GetBuffer());
    }
}

void ConstantBufferSetGLES::RecordRender()
{
    for (Record* record : m_Records)
    {
        if (record->bindIndex >= 0 && record->buffer != nullptr)
            record->buffer->RecordRender();
    }
}

void ConstantBufferSetGLES::Clear()
{
    for (Record* record : m_Records)
    {
        // Exists is checked first because Get would create a new manager after Destroy.
        if (record->buffer != nullptr && BufferManagerGLES::Exists())
            BufferManagerGLES::Get().ReleaseBuffer(record->buffer);
        ORVEX_DELETE(record, kMemGfxDevice);
    }
    m_Records.clear();
    m_Keys.clear();
}
