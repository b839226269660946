/*
 * Finds, opens and parses the GI data files, and frees what the parsing allocated. Each loader
 * hands LoadGIFile an extension and a small reader, and LoadGIFile builds the name, opens the
 * file, runs the reader over a GIFileStream and closes the file again. The readers of the kit
 * records share BeginRecord, ReadBlocks and FinishRecord, which pass errors along through the
 * state of the stream instead of testing each read. The texel region map and the probe positions
 * allocate and read themselves here too.
 */
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

namespace
{
const char* const kBlockLabel = "block->m_Length block->GetRequiredAlignment()";
const char* const kArchivePrefix = "archive:/";
// The platform argument of the kinds without a platform suffix.
const int kNoPlatform = -0x7fffffff - 1;

// The format must take exactly one string. A result longer than the buffer is cut by snprintf.
void LogGIError(const char* format, const CoreString& name, int line)
{
    char text[kFileSystemPathBufferSize + 64];
    std::snprintf(text, sizeof(text), format, name.c_str());
    LogMessage(text, 0, "", line, kLogModeError, 0, 0);
}

// Blocks go first because their pointers live inside the record. It works on a partly read record
// too, since blocks that were never reached still hold the null that BeginRecord's memset left.
template<class Record>
void FreeRecord(Record** holder, const char* label)
{
    if (holder == nullptr || *holder == nullptr)
        return;
    for (Enlighten::DataBlock& block : (*holder)->m_Blocks)
        GEO_ALIGNED_FREE(block.m_Data, kBlockLabel);
    GEO_ALIGNED_FREE(*holder, label);
    *holder = nullptr;
}

// Reads tag and version and allocates a zeroed record with its header; null
// for a wrong tag (reported), another version (silently) or no memory.
template<class Record>
Record* BeginRecord(GIFileStream& stream, const char* kind, size_t alignment)
{
    uint32_t tag = 0;
    int32_t version = 0;
    stream.Read(&tag, 4, 1);
    stream.Read(&version, 4, 1);
    // The tag is tested before the version, so a file of another format is reported while one that
    // is merely of another version is not.
    if (tag != Enlighten::kRecordFormatTag)
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : invalid data format", kind);
        return nullptr;
    }
    if (version != Record::kVersion)
        return nullptr;
    Record* record = static_cast<Record*>(GEO_ALIGNED_MALLOC(sizeof(Record), alignment, kind));
    if (record == nullptr)
        return nullptr;
    // Skipped blocks and those after a failed read keep these zeros, which is how users and
    // FreeRecord can tell that they hold no data.
    std::memset(static_cast<void*>(record), 0, sizeof(Record));
    // The count read is not tested here. A failure is picked up later through the stream's IsOk.
    stream.Read(record->m_Header, 1, Record::kHeaderBytes);
    return record;
}

// Reads (bit set) or skips each block; a failed read ends the reading.
template<class Record>
void ReadBlocks(Record* record, GIFileStream& stream, const bool (&read)[Record::kBlockCount])
{
    // Blocks follow one another without an index, so an unwanted block still has to be walked over
    // to find the next one.
    for (int32_t i = 0; i < Record::kBlockCount && stream.IsOk(); ++i)
    {
        if (read[i])
            ReadGIDataBlock(record->m_Blocks[i], stream);
        else
            SkipGIDataBlock(stream);
    }
}

// A null record passes straight through, as BeginRecord has already decided that case. With a bad
// stream FreeRecord clears the local pointer, so the return below yields null.
template<class Record>
Record* FinishRecord(Record* record, GIFileStream& stream, const char* kind)
{
    if (record != nullptr && !stream.IsOk())
    {
        Geo::GeoReport(Geo::kReportError, "%s failed : corrupt data", kind);
        FreeRecord(&record, kind);
    }
    return record;
}

// The loaders' common steps: open, read through `read`, log, close.
template<class Result, class Reader>
bool LoadGIFile(Result** out, const CoreString& folder, const Hash128& hash, const char* kind, int platform,
                bool quiet, Reader read)
{
    // The kind doubles as the file extension: "rsc" with platform 1 becomes "rsc.sse", while "vis"
    // with kNoPlatform stays "vis".
    CoreString extension(kind);
    if (platform != kNoPlatform)
    {
        extension += ".";
        extension += GetSolverPlatformName(platform);
    }
    const CoreString name = BuildGIFileName(hash, extension);
    FileAccessor file;
    // When the file cannot be opened, *out keeps whatever the caller had in it.
    if (!OpenGIFile(file, folder, name, quiet))
    {
        file.Close();
        return false;
    }
    bool loaded;
    {
        // The inner scope ends the stream's life before the file it reads from is closed.
        GIFileStream stream(&file);
        *out = read(stream);
        // Since quiet alone makes this true, a quiet caller has to test *out as well as the
        // result.
        loaded = *out != nullptr || quiet;
        if (!loaded)
            LogGIError("Failed reading from: '%s'.\n", name, 318);
    }
    file.Close();
    return loaded;
}
} // namespace

const char* GetSolverPlatformName(int platform)
{
    switch (platform)
    {
        case 0: return "ref";
        case 1:
        case -1: return "sse";
        case 5: return "neo";
        default: return "nil";
    }
}

CoreString BuildGIFileName(const Hash128& hash, const CoreString& extension)
{
    const CoreString hex = BytesToHexString(hash.hashData.bytes);
    // Only the first two digits go into the folder part: a hash starting "a3f0" with extension
    // "vis" gives "a3/a3f0" and the other 28 digits, then ".vis".
    CoreString name(hex.c_str(), CoreString::size_type(2), kMemString);
    name += "/";
    name += hex;
    name += ".";
    name += extension;
    return name;
}

CoreString ResolveGIFilePath(const CoreString& folder, const CoreString& name)
{
    CoreString path = folder;
    path += "/";
    path += name;
    if (IsAbsolutePath(folder))
        return path;
    return ResolvePath(path);
}

bool OpenGIFile(FileAccessor& file, const CoreString& folder, const CoreString& name, bool quiet)
{
    FileSystemEntry entry;
    entry.Set(ResolveGIFilePath(folder, name).c_str());
    if (file.Open(entry, kFileOpenRead, 3))
        return true;
    // Second try for archives: "archive:/a/b/c" loses its last two components and becomes
    // "archive:/a/Lightmaps", under which the same name is looked up.
    if (std::strncmp(folder.c_str(), kArchivePrefix, std::strlen(kArchivePrefix)) == 0)
    {
        const CoreString lightmaps =
            AppendPathComponent(DeleteLastPathComponent(DeleteLastPathComponent(folder)), "Lightmaps");
        entry.Set(ResolveGIFilePath(lightmaps, name).c_str());
        if (file.Open(entry, kFileOpenRead, 3))
            return true;
    }
    // Reached only after every attempt has failed. The message carries the relative name, not the
    // folder.
    if (!quiet)
        LogGIError("Failed opening GI file: '%s'.\n", name, 177);
    return false;
}

bool ReadGIDataBlock(Enlighten::DataBlock& block, GIFileStream& stream)
{
    // Reset first, so that a return before the allocation leaves a block with no data and no
    // length.
    block = Enlighten::DataBlock();
    // The two words and the length in one read.
    uint8_t header[8];
    if (stream.Read(header, 8, 1) != 1)
        return false;
    uint16_t words[2];
    int32_t length;
    std::memcpy(words, header, 4);
    std::memcpy(&length, header + 4, 4);
    // With 60 bytes left, a length of 100 stops here before any memory is taken. Marking the
    // stream corrupt makes ReadBlocks stop and FinishRecord free the record.
    if (length < 0 || uint64_t(length) > stream.BytesLeft())
    {
        stream.MarkCorrupt();
        return false;
    }
    block.m_FirstWord = words[0];
    block.m_SecondWord = words[1];
    // An empty block is valid: it keeps its two words and has no data.
    if (length == 0)
        return true;
    void* data = GEO_ALIGNED_MALLOC(size_t(length), 16, kBlockLabel);
    if (data == nullptr)
    {
        // Lack of memory is turned into a stream error, so that the record is given up just as for
        // bad data.
        stream.MarkCorrupt();
        return false;
    }
    // The block owns the memory before the bytes are read. After a short read it still holds it,
    // and the record's release or the caller has to free it.
    block.m_Data = data;
    block.m_Length = length;
    return stream.Read(data, 1, size_t(length)) == size_t(length);
}

void SkipGIDataBlock(GIFileStream& stream)
{
    // If the header cannot be read, the length stays zero and the seek goes to the current
    // position.
    uint8_t header[8] = {};
    int32_t length = 0;
    if (stream.Read(header, 8, 1) == 1)
        std::memcpy(&length, header + 4, 4);
    stream.Seek(stream.Tell() + int64_t(length));
}

Enlighten::InputWorkspace* ReadInputWorkspace(GIFileStream& stream, uint32_t flags)
{
    const char* kind = "ReadInputWorkspace";
    auto* record = BeginRecord<Enlighten::InputWorkspace>(stream, kind, 8);
    // Block 0 is read whatever the flags are; blocks 1, 2 and 3 need the bits 2, 8 and 16.
    if (record != nullptr)
        ReadBlocks(record, stream, {true, (flags & 2) != 0, (flags & 8) != 0, (flags & 16) != 0});
    return FinishRecord(record, stream, kind);
}

Enlighten::RadSystemCore* ReadRadSystemCore(GIFileStream& stream, uint32_t flags)
{
    const char* kind = "ReadRadSystemCore";
    auto* record = BeginRecord<Enlighten::RadSystemCore>(stream, kind, 8);
    // The bits do not follow the block order: block 1 needs 8, block 2 needs 4 and block 3 needs
    // 1. LoadRadSystemCoreFile passes 4, so it gets blocks 0 and 2 while 1 and 3 are skipped and
    // stay empty.
    if (record != nullptr)
        ReadBlocks(record, stream, {true, (flags & 8) != 0, (flags & 4) != 0, (flags & 1) != 0});
    return FinishRecord(record, stream, kind);
}

Enlighten::RadProbeSetCore* ReadRadProbeSetCore(GIFileStream& stream, uint32_t flags)
{
    const char* kind = "ReadRadProbeSetCore";
    auto* record = BeginRecord<Enlighten::RadProbeSetCore>(stream, kind, 16);
    // Unlike the other two flagged readers, this one has no unconditional block: flags of 0 would
    // yield the header alone.
    if (record != nullptr)
        ReadBlocks(record, stream,
                   {(flags & 1) != 0, (flags & 8) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 16) != 0});
    return FinishRecord(record, stream, kind);
}

Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(GIFileStream& stream)
{
    // No corrupt-data test: the block that cannot be read and those after it
    // stay empty.
    auto* record = BeginRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData>(
        stream, "ReadClusterAlbedoWorkspaceMaterialData", 8);
    // Once a block fails, the stream is marked corrupt, so each later block takes the same branch.
    // The record is still returned, with the blocks read before the failure intact.
    if (record != nullptr)
        for (Enlighten::DataBlock& block : record->m_Blocks)
            if (!stream.IsOk() || !ReadGIDataBlock(block, stream))
            {
                // ReadGIDataBlock may leave a partly filled allocation after a short read. It is
                // freed and the block reset, so that only complete blocks carry data.
                GEO_ALIGNED_FREE(block.m_Data, kBlockLabel);
                block = Enlighten::DataBlock();
                stream.MarkCorrupt();
            }
    return record;
}

void* ReadVisibilityData(GIFileStream& stream)
{
    uint32_t length = 0;
    if (stream.Read(&length, 4, 1) != 1 || uint64_t(length) > stream.BytesLeft())
        return nullptr;
    // A zero length still gets a 16-byte buffer, because null is the answer for unreadable data.
    void* data = GEO_ALIGNED_MALLOC(length == 0 ? 16 : size_t(length), 16, "visLength 16");
    if (data == nullptr)
        return nullptr;
    if (length > 0 && stream.Read(data, 1, length) != length)
    {
        GEO_ALIGNED_FREE(data, "visibilityData");
        return nullptr;
    }
    return data;
}

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace** out, const CoreString& folder, const Hash128& hash,
                            int platform, bool quiet)
{
    // 255 sets all the bits that ReadInputWorkspace tests, so no block is skipped.
    return LoadGIFile(out, folder, hash, "iws", platform, quiet,
                      [](GIFileStream& stream) { return ReadInputWorkspace(stream, 255); });
}

bool LoadRadSystemCoreFile(Enlighten::RadSystemCore** out, const CoreString& folder, const Hash128& hash,
                           int platform, bool quiet)
{
    return LoadGIFile(out, folder, hash, "rsc", platform, quiet,
                      [](GIFileStream& stream) { return ReadRadSystemCore(stream, 4); });
}

bool LoadRadProbeSetCoreFile(Enlighten::RadProbeSetCore** out, const CoreString& folder, const Hash128& hash,
                             int platform, bool quiet)
{
    return LoadGIFile(out, folder, hash, "rpc", platform, quiet,
                      [](GIFileStream& stream) { return ReadRadProbeSetCore(stream, 255); });
}

bool LoadVisibilityDataFile(void** out, const CoreString& folder, const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, "vis", kNoPlatform, quiet,
                      [](GIFileStream& stream) { return ReadVisibilityData(stream); });
}

bool LoadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData** out, const CoreString& folder,
                                    const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, "caw", kNoPlatform, quiet,
                      [](GIFileStream& stream) { return ReadClusterAlbedoWorkspaceMaterialData(stream); });
}

bool LoadRGBXTextureFile(Geo::GeoRGBXTexture** out, const CoreString& folder, const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, "rgb", kNoPlatform, quiet, [](GIFileStream& stream) {
        // The kit is given the bytes the file holds, so that no container
        // longer than the file makes it allocate texels before reading them.
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        if (texture != nullptr && !texture->Load(&stream, int64_t(stream.BytesLeft())))
        {
            texture->Release();
            texture = nullptr;
        }
        return texture;
    });
}

bool LoadTexelRegionMapFile(GITexelRegionMap** out, const CoreString& folder, const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, "ecm", kNoPlatform, quiet, [](GIFileStream& stream) {
        // The map starts without values; Read takes the size from the file and allocates to match.
        GITexelRegionMap* map = GITexelRegionMap::Create(0, 0);
        if (map != nullptr && !map->Read(stream))
        {
            GITexelRegionMap::Release(map);
            map = nullptr;
        }
        return map;
    });
}

bool LoadProbeSetPositionsFile(ProbeSetPositions** out, const CoreString& folder, const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, "pos", kNoPlatform, quiet,
                      [](GIFileStream& stream) { return ProbeSetPositions::Create(stream); });
}

void FreeInputWorkspace(Enlighten::InputWorkspace** holder)
{
    FreeRecord(holder, "InputWorkspace");
}

void FreeRadSystemCore(Enlighten::RadSystemCore** holder)
{
    FreeRecord(holder, "RadSystemCore");
}

void FreeRadProbeSetCore(Enlighten::RadProbeSetCore** holder)
{
    FreeRecord(holder, "RadProbeSetCore");
}

void FreeClusterAlbedoWorkspaceMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData** holder)
{
    FreeRecord(holder, "ClusterAlbedoWorkspaceMaterialData");
}

void FreeVisibilityData(void** holder)
{
    if (holder == nullptr)
        return;
    GEO_ALIGNED_FREE(*holder, "visibilityData");
    *holder = nullptr;
}

// Gives width * height zeroed 32-bit values. When either size is zero or negative the map is still
// created, but m_Values is not allocated.
GITexelRegionMap* GITexelRegionMap::Create(int32_t width, int32_t height)
{
    GITexelRegionMap* map = static_cast<GITexelRegionMap*>(ORVEX_MALLOC_ALIGNED_NULL(kMemGI, sizeof(GITexelRegionMap), 16));
    if (map == nullptr)
        return nullptr;
    // Release frees this memory without running a destructor, so the struct must not gain members
    // that need one.
    new (map) GITexelRegionMap();
    map->m_Width = width;
    map->m_Height = height;
    if (width > 0 && height > 0)
    {
        const size_t bytes = size_t(width) * size_t(height) * 4;
        map->m_Values = static_cast<uint32_t*>(ORVEX_CALLOC_ALIGNED_NULL(kMemGI, 1, bytes, 16));
        if (map->m_Values == nullptr)
        {
            Release(map);
            return nullptr;
        }
    }
    return map;
}

bool GITexelRegionMap::Read(GIFileStream& stream)
{
    if (stream.Read(&m_Width, 4, 1) != 1 || stream.Read(&m_Height, 4, 1) != 1)
        return false;
    // An empty map is a successful read: the sizes are kept and no values are allocated.
    if (m_Width <= 0 || m_Height <= 0)
        return true;
    // Both sizes are positive 32-bit numbers here, so neither the product nor four times it can
    // overflow 64 bits. A 64 by 32 map has 2048 values and needs 8192 bytes.
    const uint64_t count = uint64_t(m_Width) * uint64_t(m_Height);
    if (count * 4 > stream.BytesLeft())
        return false;
    // Values from an earlier Create or Read are dropped before the new block replaces them.
    ORVEX_FREE(kMemGI, m_Values);
    m_Values = static_cast<uint32_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemGI, size_t(count * 4), 16));
    return m_Values != nullptr && stream.Read(m_Values, 4, size_t(count)) == count;
}

void GITexelRegionMap::Release(GITexelRegionMap* map)
{
    if (map == nullptr)
        return;
    ORVEX_FREE(kMemGI, map->m_Values);
    ORVEX_FREE(kMemGI, map);
}

ProbeSetPositions* ProbeSetPositions::Create(GIFileStream& stream)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(ProbeSetPositions), 16, "ProbeSetPositions");
    if (memory == nullptr)
        return nullptr;
    // Built in place in kit memory, so it must be given back through Destroy and not with delete.
    ProbeSetPositions* positions = new (memory) ProbeSetPositions();
    if (!positions->Read(stream))
    {
        Destroy(positions);
        return nullptr;
    }
    return positions;
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    // The destructor has to run by hand before the memory goes, because m_Positions holds storage
    // of its own.
    positions->~ProbeSetPositions();
    GEO_ALIGNED_FREE(positions, "ProbeSetPositions ptr");
}

bool ProbeSetPositions::Read(GIFileStream& stream)
{
    int32_t count = 0;
    // Each position takes 16 bytes in the file, so a count of 10 needs at least 160 bytes left.
    if (stream.Read(&count, 4, 1) != 1 || count < 0 || uint64_t(count) * 16 > stream.BytesLeft())
        return false;
    // The new elements hold no defined values until the read below fills them. If that read fails,
    // Create destroys the whole object.
    m_Positions.resize_uninitialized(size_t(count));
    return count == 0 || stream.Read(m_Positions.data(), 16, size_t(count)) == size_t(count);
}
