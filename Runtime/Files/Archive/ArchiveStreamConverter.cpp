#include "Runtime/Files/Archive/ArchiveStreamConverter.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/MemoryFileStream.h"
#include "Runtime/Files/FileSystem/StreamingMemoryFileData.h"

namespace
{
const uint64_t kSmallestOpenable = 12;
// The first version of the old raw header that states the archive's total
// size.
const uint32_t kFirstRawVersionWithTotalSize = 2;

class StreamSource : public ArchiveByteSource
{
public:
    explicit StreamSource(MemoryFileStream& stream) : m_Stream(stream) {}
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override
    {
        return m_Stream.ReadAt(position, size, buffer, count);
    }

private:
    MemoryFileStream& m_Stream;
};
} // namespace

ArchiveStreamConverter::ArchiveStreamConverter(ArchiveStreamConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Received(0), m_Source(nullptr), m_Needed(0), m_Processed(0), m_Total(0), m_Opened(false),
      m_DirectoryAnnounced(false), m_CopyOutput(nullptr), m_Writer(nullptr), m_Buffer(kMemFile), m_ChunkSize(0),
      m_InputBlockLimit(0), m_Threaded(threaded), m_WorkerFailed(false), m_WorkerDone(false), m_InputComplete(false),
      m_Failure(nullptr)
{
    m_InputData = ORVEX_NEW(StreamingMemoryFileData, kMemFile, kMemFile);
    m_Input = ORVEX_NEW(MemoryFileStream, kMemFile, kMemFile, m_InputData, kFileOpenRead);
    if (!threaded)
        m_InputData->SetBlocking(false);
}

ArchiveStreamConverter::~ArchiveStreamConverter()
{
    m_InputData->SetBlocking(false);
    m_FeedSignal.Signal();
    m_Thread.Stop(true);
    if (m_CopyOutput != nullptr)
        ORVEX_DELETE(m_CopyOutput, kMemFile);
    if (m_Writer != nullptr)
        ORVEX_DELETE(m_Writer, kMemFile);
    if (m_Source != nullptr)
    {
        m_Source->CloseFile();
        m_Source->Release();
    }
    ORVEX_DELETE(m_Input, kMemFile);
    m_InputData->Release();
}

uint32_t ArchiveStreamConverter::GetInputBlocksAllocated() const
{
    return m_InputData->AllocatedBlocks();
}

int ArchiveStreamConverter::Feed(const void* bytes, uint64_t count)
{
    if (m_Threaded && m_WorkerFailed.load(std::memory_order_acquire))
        return -1;
    uint64_t written = m_InputData->WriteAt(m_Received.load(std::memory_order_relaxed), count, bytes);
    m_Received.fetch_add(written, std::memory_order_release);
    if (written != count)
        return -1;
    if (!m_Threaded)
        return Process();
    if (!m_Thread.IsRunning() && !m_WorkerDone.load(std::memory_order_acquire))
        m_Thread.Run(&ArchiveStreamConverter::WorkerEntry, this);
    m_FeedSignal.Signal();
    return 0;
}

int ArchiveStreamConverter::Fail(const char* reason)
{
    if (m_Failure == nullptr)
        m_Failure = reason;
    return -1;
}

// An indexed archive can be opened once its index has arrived: read it over
// what has arrived and take the position where it ends. Counts beyond the
// bytes read so far are refused only once the input is complete: before, the
// rest of the index may still arrive.
int ArchiveStreamConverter::ReadIndexedBytesNeeded(uint64_t received)
{
    StreamSource source(*m_Input);
    ArchiveCursor cursor(source, 0, received);
    ArchiveKind kind;
    if (ReadArchiveSignature(cursor, kind) != 0)
        return -1;
    ArchiveHeader header;
    ArchiveBlocksInfo info;
    dynamic_array<ArchiveNode> nodes(kMemFile);
    int result = ReadIndexedArchive(cursor, header, info, nodes);
    if (result == 0)
        m_Needed = std::max<uint64_t>(cursor.Position(), 1);
    return result < 0 && !m_InputComplete ? 1 : result;
}

int ArchiveStreamConverter::TryOpenSource()
{
    // Only whole input blocks are readable, not everything fed: the header is
    // judged on one snapshot of what can be read, so a block queued between
    // two reads cannot make "too short to tell" look like "not an archive".
    uint64_t received = m_InputData->Size();
    if (m_Needed == 0)
    {
        if (received <= kSmallestOpenable)
            return 1;
        StreamSource source(*m_Input);
        ArchiveCursor cursor(source, 0, received);
        ArchiveKind kind;
        int result = ReadArchiveSignature(cursor, kind);
        if (result != 0)
            return result < 0 ? Fail("it is not an archive") : result;
        ArchiveHeader header;
        header.kind = kind;
        if (kind == kArchiveKindWeb)
        {
            uint64_t afterSignature = cursor.Position();
            uint32_t version = 0;
            if (!cursor.ReadU32(version))
                return 1;
            cursor.SetPosition(afterSignature);
            if (version == 6)
                header.kind = kArchiveKindFileSystem;
        }
        if (header.kind == kArchiveKindIndexed)
        {
            result = ReadIndexedBytesNeeded(received);
            if (result != 0)
                return result < 0 ? Fail("its index is damaged") : result;
        }
        else if (header.kind == kArchiveKindFileSystem)
            result = ReadArchiveHeaderFields(cursor, header);
        else
        {
            ArchiveStorageBlock stream;
            result = ReadOldArchiveHeader(cursor, header, stream);
        }
        if (result != 0)
            return result < 0 ? Fail("its header is damaged") : result;
        if (header.kind != kArchiveKindIndexed)
            m_Needed = header.GetBytesNeededToOpen();
    }
    if (m_Needed == 0 || received < m_Needed)
        return 1;
    m_Source = ORVEX_NEW(ArchiveStorageReader, kMemFile);
    int result = m_Source->OpenStream(m_Input, 0, received);
    if (result != 0)
    {
        m_Source->Release();
        m_Source = nullptr;
        return result < 0 ? Fail("its header, blocks info or directory is damaged") : result;
    }
    m_Processed = 0;
    m_Total = m_Source->GetUncompressedDataSize();
    m_Opened = true;
    return 0;
}

bool ArchiveStreamConverter::NeedsRecompression(int codec) const
{
    // A copy is the source's first total-size bytes: a file-system archive,
    // or an old raw one from version 2 on (before, its header states no
    // total size, and a copy would hold nothing). The web and indexed kinds
    // are always decoded and written again.
    const ArchiveHeader& header = m_Source->GetHeader();
    const bool copyable = header.kind == kArchiveKindFileSystem ||
                          (header.kind == kArchiveKindRaw && header.version >= kFirstRawVersionWithTotalSize);
    if (!copyable)
        return true;
    for (const ArchiveStorageBlock& block : m_Source->GetBlocksInfo().blocks)
    {
        int blockCodec = int(block.Codec()) == 3 ? 2 : int(block.Codec());
        if ((block.IsStreamed() && block.Codec() != 0) || blockCodec != codec)
            return true;
    }
    return false;
}

bool ArchiveStreamConverter::BeginOutput(const char* path, int codec, uint32_t chunkSize)
{
    if (m_CopyOutput != nullptr || m_Writer != nullptr || m_Source == nullptr)
        return false;
    if (NeedsRecompression(codec))
    {
        m_ChunkSize = chunkSize != 0 ? chunkSize : 1;
        m_Writer = ORVEX_NEW(ArchiveStorageWriter, kMemFile);
        bool streamed = codec == 0;
        if (!m_Writer->Open(path, false) ||
            !m_Writer->BeginBlock(streamed, codec, 1, streamed ? 0xFFFFFFFFu : m_ChunkSize))
        {
            ORVEX_DELETE(m_Writer, kMemFile);
            m_Writer = nullptr;
            Fail("its output cannot be written");
            return false;
        }
        if (m_Threaded)
        {
            uint64_t wanted = std::max<uint64_t>(3ull * m_Source->GetCacheSizeHint(), m_ChunkSize) * 2 /
                                  StreamingMemoryFileData::kBlockSize +
                              2;
            m_InputBlockLimit = uint32_t(std::min<uint64_t>(std::max<uint64_t>(4, wanted), 0xFFFFFFFFu));
            m_InputData->RaiseBlockLimit(m_InputBlockLimit);
            m_InputData->SetUnbounded(false);
        }
        return true;
    }
    // The copy is the archive's stated total size: one too small for the
    // header, blocks info and blocks it states would be copied cut short.
    const ArchiveHeader& header = m_Source->GetHeader();
    uint64_t needed = header.GetDataOffset();
    for (const ArchiveStorageBlock& block : m_Source->GetBlocksInfo().blocks)
        needed += block.compressedSize;
    if ((header.flags & kArchiveBlocksInfoAtTheEnd) != 0)
        needed += header.compressedBlocksInfoSize;
    if (header.totalSize < needed)
    {
        ORVEX_ERROR("The archive being converted to '%s' states a total size of %llu bytes, less than the %llu bytes "
                    "its header, blocks info and blocks take; it is not converted.",
                    path, (unsigned long long)header.totalSize, (unsigned long long)needed);
        Fail("it states a total size smaller than its contents");
        return false;
    }
    m_CopyOutput = ORVEX_NEW(FileAccessor, kMemFile);
    if (!m_CopyOutput->Open(path, kFileOpenWrite))
    {
        ORVEX_ERROR("Unable to open archive file for writing: '%s'", path);
        ORVEX_DELETE(m_CopyOutput, kMemFile);
        m_CopyOutput = nullptr;
        Fail("its output cannot be written");
        return false;
    }
    m_Total = header.totalSize;
    return true;
}

int ArchiveStreamConverter::Process()
{
    if (!m_Opened)
    {
        int result = TryOpenSource();
        if (result != 0)
            return result;
        if (m_Listener != nullptr && !m_Listener->OnArchiveOpened(*this, *m_Source))
            return Fail("no output was chosen for it");
    }
    if (!m_DirectoryAnnounced && m_Source->IsDirectoryKnown())
    {
        m_DirectoryAnnounced = true;
        if (m_Listener != nullptr && !m_Listener->OnDirectoryRead(*this, *m_Source))
            return Fail("its directory was refused");
    }
    if (m_CopyOutput != nullptr)
    {
        m_Buffer.resize_uninitialized(kCopyBufferSize);
        while (m_Processed < m_Total)
        {
            uint64_t want = std::min<uint64_t>(m_Total - m_Processed, kCopyBufferSize);
            uint64_t got = 0;
            if (!m_Input->ReadAt(m_Processed, want, m_Buffer.begin(), &got))
                return Fail("its bytes cannot be read");
            if (got == 0)
                return 1;
            uint64_t put = 0;
            if (!m_CopyOutput->Write(got, m_Buffer.begin(), &put) || put != got)
                return Fail("its output cannot be written");
            m_Processed += got;
            m_InputData->ReleaseBefore(m_Processed);
        }
        return 0;
    }
    if (m_Writer != nullptr)
    {
        m_Buffer.resize_uninitialized(m_ChunkSize);
        while (m_Processed < m_Total)
        {
            uint64_t want = std::min<uint64_t>(m_Total - m_Processed, m_ChunkSize);
            uint64_t got = 0;
            if (!m_Source->Read(m_Processed, want, m_Buffer.begin(), &got))
                return Fail("a block of its data cannot be decoded");
            if (!m_DirectoryAnnounced && m_Source->IsDirectoryKnown())
            {
                m_DirectoryAnnounced = true;
                if (m_Listener != nullptr && !m_Listener->OnDirectoryRead(*this, *m_Source))
                    return Fail("its directory was refused");
            }
            if (got == 0)
                return 1;
            if (!m_Writer->AddData(m_Buffer.begin(), got))
                return Fail("its output cannot be written");
            m_Processed += got;
            // A stream is decoded onwards and keeps its state; a block decoded
            // as a whole whose bytes are not all there yet is read again from
            // its start, so its bytes stay.
            uint64_t keep = m_Input->Position();
            if (m_Processed < m_Total)
                keep = std::min(keep, m_Source->GetFirstSourcePositionNeeded(m_Processed));
            m_InputData->ReleaseBefore(keep);
        }
        return 0;
    }
    return Fail("no output was chosen for it");
}

void* ArchiveStreamConverter::WorkerEntry(void* self)
{
    static_cast<ArchiveStreamConverter*>(self)->WorkerLoop();
    return nullptr;
}

void ArchiveStreamConverter::WorkerLoop()
{
    while (!m_Thread.IsQuitSignaled())
    {
        int result = Process();
        if (result < 0)
        {
            m_WorkerFailed.store(true, std::memory_order_release);
            // Nobody may wait on a full input any more.
            m_InputData->SetUnbounded(true);
            m_InputData->ReleaseBefore(m_Received.load(std::memory_order_acquire));
            break;
        }
        if (result == 0)
            break;
        // Too little has arrived: wait for the next Feed (or the stop).
        m_FeedSignal.WaitForSignal();
    }
    m_WorkerDone.store(true, std::memory_order_release);
}

bool ArchiveStreamConverter::Finish(uint32_t* crc)
{
    m_InputData->FinishWriting();
    m_InputData->SetBlocking(false);
    m_Thread.SignalQuit();
    m_FeedSignal.Signal();
    m_Thread.Stop(true);
    m_InputComplete = true;
    if (m_WorkerFailed.load(std::memory_order_acquire))
        return false;
    const int result = Process();
    if (result != 0)
    {
        if (result > 0)
            Fail(m_Opened ? "it ends before its data is complete" : "it ends before its header is complete");
        return false;
    }
    if (crc != nullptr)
        *crc = 0;
    if (m_CopyOutput != nullptr)
    {
        if (!m_CopyOutput->Close())
        {
            ORVEX_ERROR("Failed to close archive file after conversion");
            Fail("its output cannot be closed");
            return false;
        }
        return true;
    }
    if (!m_Source->IsDirectoryKnown())
    {
        Fail("its directory was never reached");
        return false;
    }
    // A directory the writer refuses part of (duplicate or overlapping nodes,
    // each logged) fails the conversion: its output would lack those nodes.
    bool everyNode = true;
    for (const ArchiveNode& node : m_Source->GetNodes())
        everyNode = m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size) && everyNode;
    if (!m_Writer->Finalize(crc))
    {
        Fail("its output cannot be finished");
        return false;
    }
    if (!everyNode)
        Fail("some of its nodes were refused");
    return everyNode;
}

float ArchiveStreamConverter::GetProgress() const
{
    if (!m_Opened || m_Total == 0)
        return 0.0f;
    return float(m_Processed) / float(m_Total);
}

const dynamic_array<ArchiveNode>* ArchiveStreamConverter::GetNodes() const
{
    return m_Source != nullptr && m_Source->IsDirectoryKnown() ? &m_Source->GetNodes() : nullptr;
}

uint64_t ArchiveStreamConverter::EstimateOutputSize() const
{
    if (m_Source == nullptr)
        return 0;
    uint64_t size = m_Source->GetHeader().GetHeaderSize() + (m_Source->GetBlocksInfo().blocks.size() + 2) * 10 + 4;
    for (const ArchiveNode& node : m_Source->GetNodes())
        size += 21 + node.path.size();
    return size + m_Total;
}
