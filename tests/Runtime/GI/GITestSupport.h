#pragma once

// Helpers of the GI suites: the kit fixture (counting allocator, recorded
// kit reports) with a fresh file system whose memory handler serves
// "mem:/", a memory handler that counts opens and page reads, and the
// writer's files of one system and probe set put into a folder.

#include <string>
#include <vector>

#include "Kits/Enlighten/EnlightenTestSupport.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Support/LogCapture.h"
#include "tools/gi-data/GIDataWriter.h"

namespace gitest
{
// Counts the opens and the reads the accessor makes, and keeps the offsets
// of the reads.
class CountingMemoryFileSystem : public MemoryFileSystem
{
public:
    explicit CountingMemoryFileSystem(const char* root) : MemoryFileSystem(root) {}
    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override
    {
        ++m_Opens;
        return MemoryFileSystem::Open(entry, mode, flags);
    }
    bool ReadAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override
    {
        m_ReadOffsets.push_back(offset);
        return MemoryFileSystem::ReadAt(entry, offset, size, buffer, count);
    }
    int m_Opens = 0;
    std::vector<uint64_t> m_ReadOffsets;
};

inline bool PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const size_t slash = path.rfind('/');
    FileSystemEntry folder(path.substr(0, slash).c_str());
    folder.CreateDirectory();
    FileAccessor file;
    uint64_t count = 0;
    return file.Open(path.c_str(), kFileOpenWrite) && (bytes.empty() || file.Write(bytes.size(), bytes.data(), &count)) &&
           file.Close();
}

// The description the suites load: a 64 x 32 system of three points and
// two clusters, a 4 x 2 region map, a 2 x 2 RGBX texture and three probes.
inline giwriter::SystemDescription SmallSystem()
{
    giwriter::SystemDescription d;
    for (int i = 0; i < 16; ++i)
    {
        d.systemGuid[i] = uint8_t(i);
        d.probeSetGuid[i] = uint8_t(0xa0 + i);
    }
    d.outputWidth = 64;
    d.outputHeight = 32;
    d.points = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0};
    d.clusters = 2;
    d.regionWidth = 4;
    d.regionHeight = 2;
    d.regions = {1, 1, 2, 2, 1, 1, 2, 3};
    d.rgbxWidth = 2;
    d.rgbxHeight = 2;
    d.rgbx = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120, 0};
    d.probes = {0, 1, 2, 1, 3, 4, 5, 1, 6, 7, 8, 1};
    d.visibilityBytes = 40;
    return d;
}

inline Hash128 HashOf(const uint8_t bytes[16])
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, bytes, 16);
    return hash;
}

inline bool IsProbeKind(giwriter::Kind kind)
{
    return kind == giwriter::Kind::kProbeSetCore || kind == giwriter::Kind::kProbePositions;
}

// Forwards to another allocator and records each allocation's size and
// label and the labels of the frees in order.
class RecordingAllocator : public Geo::IGeoMemoryAllocator
{
public:
    explicit RecordingAllocator(Geo::IGeoMemoryAllocator* inner) : m_Inner(inner) {}
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* label) override
    {
        void* memory = m_Inner->Allocate(size, alignment, file, line, label);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Sizes[memory] = size;
        m_Allocated.push_back({label, size});
        return memory;
    }
    void Free(void* memory, const char* file, int line, const char* label) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Freed.push_back(label);
        }
        m_Inner->Free(memory, file, line, label);
    }
    size_t SizeOf(const void* memory)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Sizes.find(const_cast<void*>(memory));
        return found != m_Sizes.end() ? found->second : 0;
    }
    std::vector<std::pair<std::string, size_t>> m_Allocated;
    std::vector<std::string> m_Freed;

private:
    Geo::IGeoMemoryAllocator* m_Inner;
    std::mutex m_Mutex;
    std::map<void*, size_t> m_Sizes;
};

// The kit fixture over a fresh file system with "mem:/" mounted.
class GIFilesTest : public gikit::KitTest
{
protected:
    void SetUp() override
    {
        gikit::KitTest::SetUp();
        CreateFileSystem();
        GetFileSystem()->AcquireMemoryFileSystem();
    }
    void TearDown() override
    {
        GetFileSystem()->ReleaseMemoryFileSystem();
        DestroyFileSystem();
        gikit::KitTest::TearDown();
    }
    // Writes one kind of the description (damaged as asked) into the folder
    // and answers the hash it is named by.
    Hash128 Write(const std::string& folder, giwriter::Kind kind,
                  giwriter::Damage damage = giwriter::Damage::kNone, int32_t block = 0,
                  const giwriter::SystemDescription& d = SmallSystem())
    {
        const uint8_t* guid = IsProbeKind(kind) ? d.probeSetGuid : d.systemGuid;
        const giwriter::WrittenFile file = giwriter::Lay(giwriter::ContentOf(d, kind), damage, block);
        EXPECT_TRUE(PutFile(folder + "/" + giwriter::FileName(guid, kind), file.bytes));
        return HashOf(guid);
    }
    // Writes the six files of the description's system into the folder and
    // loads them into the record; false when a loader fails.
    bool LoadSystem(RadiosityData& record, const std::string& folder = "mem:/gi")
    {
        const giwriter::SystemDescription d = SmallSystem();
        for (giwriter::Kind kind : {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility,
                                    giwriter::Kind::kClusterAlbedo, giwriter::Kind::kSystemCore,
                                    giwriter::Kind::kRgbx, giwriter::Kind::kRegionMap})
            Write(folder, kind);
        const Hash128 hash = HashOf(d.systemGuid);
        const CoreString where(folder.c_str());
        return LoadInputWorkspaceFile(&record.m_InputWorkspace, where, hash, -1, false) &&
               LoadVisibilityDataFile(&record.m_VisibilityData, where, hash, false) &&
               LoadRadSystemCoreFile(&record.m_RadiosityCore, where, hash, -1, false) &&
               LoadClusterAlbedoWorkspaceFile(&record.m_MaterialData, where, hash, false) &&
               LoadRGBXTextureFile(&record.m_RGBXTexture, where, hash, false) &&
               LoadTexelRegionMapFile(&record.m_TexelRegionMap, where, hash, false);
    }
    size_t KitReportCount()
    {
        std::lock_guard<std::mutex> lock(gikit::ReportMutex());
        return gikit::Reports().size();
    }
    std::string KitReportText()
    {
        std::lock_guard<std::mutex> lock(gikit::ReportMutex());
        std::string text;
        for (auto& report : gikit::Reports())
            text += report.second + "|";
        return text;
    }
};
} // namespace gitest
