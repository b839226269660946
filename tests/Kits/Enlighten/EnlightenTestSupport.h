#pragma once

// Helpers of the GI kit suites: a counting allocator, a recording report
// handler, records built in kit memory, updaters over plain buffers and
// thread groups (over std::threads, inline, and one that holds its tasks
// until released).

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"

namespace gikit
{
class CountingAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* label) override
    {
        void* memory = m_Ansi.Allocate(size, alignment, file, line, label);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Live[memory] = label != nullptr ? label : "";
        m_Labels.push_back(label != nullptr ? label : "");
        ++m_Allocations;
        return memory;
    }
    void Free(void* memory, const char* file, int line, const char* label) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            EXPECT_EQ(m_Live.erase(memory), 1u) << "free of memory not held (" << label << ")";
        }
        m_Ansi.Free(memory, file, line, label);
    }
    size_t LiveCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Live.size();
    }
    std::string LiveLabels()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string text;
        for (auto& entry : m_Live)
            text += entry.second + "; ";
        return text;
    }
    bool SawLabel(const std::string& label)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto& seen : m_Labels)
            if (seen == label)
                return true;
        return false;
    }

private:
    Geo::AnsiAllocator m_Ansi;
    std::mutex m_Mutex;
    std::map<void*, std::string> m_Live;
    std::vector<std::string> m_Labels;
    size_t m_Allocations = 0;
};

// Reports of the kit, recorded process-wide while a fixture runs.
inline std::vector<std::pair<int, std::string>>& Reports()
{
    static std::vector<std::pair<int, std::string>> reports;
    return reports;
}
inline std::mutex& ReportMutex()
{
    static std::mutex mutex;
    return mutex;
}
inline void RecordReport(int level, const char* text)
{
    std::lock_guard<std::mutex> lock(ReportMutex());
    Reports().emplace_back(level, text);
}
inline bool Reported(const std::string& part)
{
    std::lock_guard<std::mutex> lock(ReportMutex());
    for (auto& report : Reports())
        if (report.second.find(part) != std::string::npos && report.first == Geo::kReportError)
            return true;
    return false;
}

// Installs the counting allocator and the recording handler; at the end
// every kit allocation must have been given back.
class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = Geo::SetMemoryAllocator(&m_Allocator);
        Geo::SetReportHandler(&RecordReport);
        {
            std::lock_guard<std::mutex> lock(ReportMutex());
            Reports().clear();
        }
        Enlighten::ResetKitStatistics();
    }
    void TearDown() override
    {
        FreeRecords();
        EXPECT_EQ(m_Allocator.LiveCount(), 0u) << m_Allocator.LiveLabels();
        Geo::SetMemoryAllocator(m_Previous);
        Geo::SetReportHandler(nullptr);
    }

    Geo::GeoGuid Guid(uint64_t a) { Geo::GeoGuid g; g.A = a; g.B = a * 31 + 7; return g; }

    // A block of kit memory holding bytes.
    Enlighten::DataBlock Block(const std::vector<uint8_t>& bytes)
    {
        Enlighten::DataBlock block;
        block.m_Length = int32_t(bytes.size());
        if (!bytes.empty())
        {
            block.m_Data = GEO_ALIGNED_MALLOC(bytes.size(), 16, "test block");
            std::memcpy(block.m_Data, bytes.data(), bytes.size());
        }
        return block;
    }
    template<class T>
    static void Put(std::vector<uint8_t>& bytes, T value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    template<class Record>
    Record* NewRecord(const Geo::GeoGuid& guid)
    {
        Record* record = static_cast<Record*>(GEO_ALIGNED_MALLOC(sizeof(Record), 16, "test record"));
        std::memset(static_cast<void*>(record), 0, sizeof(Record));
        std::memcpy(record->m_Header, &guid, sizeof(guid));
        m_Records.push_back({record, Record::kBlockCount, reinterpret_cast<Enlighten::DataBlock*>(record->m_Blocks)});
        return record;
    }
    // An input workspace of points (position x, 0, 0; normal 0, 1, 0).
    Enlighten::InputWorkspace* Workspace(const Geo::GeoGuid& guid, int32_t points)
    {
        std::vector<uint8_t> bytes;
        Put<int32_t>(bytes, points);
        for (int32_t i = 0; i < points; ++i)
            for (float v : {float(i), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
                Put<float>(bytes, v);
        Enlighten::InputWorkspace* workspace = NewRecord<Enlighten::InputWorkspace>(guid);
        workspace->m_Blocks[0] = Block(bytes);
        return workspace;
    }
    Enlighten::RadSystemCore* Core(const Geo::GeoGuid& guid, int32_t width, int32_t height)
    {
        Enlighten::RadSystemCore* core = NewRecord<Enlighten::RadSystemCore>(guid);
        std::memcpy(core->m_Header + 16, &width, 4);
        std::memcpy(core->m_Header + 20, &height, 4);
        return core;
    }
    Enlighten::RadProbeSetCore* ProbeCore(const Geo::GeoGuid& guid, int32_t probes)
    {
        Enlighten::RadProbeSetCore* core = NewRecord<Enlighten::RadProbeSetCore>(guid);
        std::memcpy(core->m_Header + 16, &probes, 4);
        return core;
    }
    Enlighten::ClusterAlbedoWorkspaceMaterialData* MaterialData(int32_t clusters)
    {
        Enlighten::ClusterAlbedoWorkspaceMaterialData* data =
            NewRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData>(Geo::GeoGuid());
        std::vector<uint8_t> bytes;
        Put<int32_t>(bytes, clusters);
        data->m_Blocks[0] = Block(bytes);
        return data;
    }
    void FreeRecords()
    {
        for (auto& record : m_Records)
        {
            for (int32_t i = 0; i < record.m_BlockCount; ++i)
                GEO_ALIGNED_FREE(record.m_Blocks[i].m_Data, "test block");
            GEO_ALIGNED_FREE(record.m_Record, "test record");
        }
        m_Records.clear();
    }

    CountingAllocator m_Allocator;
    Geo::IGeoMemoryAllocator* m_Previous = nullptr;
    struct HeldRecord
    {
        void* m_Record;
        int32_t m_BlockCount;
        Enlighten::DataBlock* m_Blocks;
    };
    std::vector<HeldRecord> m_Records;
};

// An updater over a region of a plain buffer; counts its notifications.
class BufferUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    BufferUpdater(void* destination, int32_t rowBytes, int32_t type, int* released)
        : m_Destination(destination), m_RowBytes(rowBytes), m_Type(type), m_Released(released)
    {
    }
    void Release() override
    {
        ++*m_Released;
        this->~BufferUpdater();
        GEO_ALIGNED_FREE(this, "BufferUpdater");
    }
    void* GetTextureDataPointer() override { return m_Destination; }
    int32_t GetRowBytes() override { return m_RowBytes; }
    int32_t GetDestinationOffset() override { return 0; }
    bool CanWrite() override { return true; }
    void BeginUpdate() override { ++m_Updates; }
    void EndUpdate() override {}
    void BeginWrite() override { ++m_Writes; }
    void EndWrite() override {}
    bool IsTextureType(int32_t type) override { return type == m_Type; }

    void* m_Destination;
    int32_t m_RowBytes;
    int32_t m_Type;
    int* m_Released;
    int m_Updates = 0;
    int m_Writes = 0;
};

class BufferTexture : public Enlighten::IGpuTexture
{
public:
    explicit BufferTexture(BufferUpdater* updater, int* released) : m_Updater(updater), m_Released(released) {}
    void Release() override
    {
        m_Updater->Release();
        ++*m_Released;
        this->~BufferTexture();
        GEO_ALIGNED_FREE(this, "BufferTexture");
    }
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

    BufferUpdater* m_Updater;
    int* m_Released;
};

inline Enlighten::IGpuTexture* NewBufferTexture(void* destination, int32_t rowBytes, int32_t type, int* released)
{
    BufferUpdater* updater = Geo::GeoNew<BufferUpdater>("BufferUpdater", destination, rowBytes, type, released);
    return Geo::GeoNew<BufferTexture>("BufferTexture", updater, released);
}

// Runs every task record on the calling thread, one after another.
class InlineThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit InlineThreadGroup(int32_t threads) : m_Threads(threads) {}
    void Release() override {}
    void Start() override { ++m_Starts; }
    void Stop() override { ++m_Stops; }
    int32_t GetNumThreads() const override { return m_Threads; }
    void Execute(Enlighten::TaskRecord* tasks) override
    {
        ++m_Executes;
        for (int32_t i = 0; i < m_Threads; ++i)
            Enlighten::RunTask(tasks[i]);
    }

    int32_t m_Threads;
    int m_Starts = 0;
    int m_Stops = 0;
    int m_Executes = 0;
};

// One std::thread per task record for each Execute; optionally holds the
// tasks until Open is called.
class StdThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit StdThreadGroup(int32_t threads, bool holding = false) : m_Threads(threads), m_Holding(holding) {}
    void Release() override {}
    void Start() override {}
    void Stop() override {}
    int32_t GetNumThreads() const override { return m_Threads; }
    void Execute(Enlighten::TaskRecord* tasks) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Held = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return !m_Holding; });
        }
        std::vector<std::thread> threads;
        for (int32_t i = 0; i < m_Threads; ++i)
            threads.emplace_back([task = tasks[i]] { Enlighten::RunTask(task); });
        for (auto& thread : threads)
            thread.join();
    }
    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Held; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Holding = false;
        m_Changed.notify_all();
    }

private:
    int32_t m_Threads;
    bool m_Holding;
    bool m_Held = false;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
};

inline float DecodeRgb9e5Channel(uint32_t packed, int channel)
{
    return float(((packed >> (9 * channel)) & 511u) * std::ldexp(1.0, int(packed >> 27) - 24));
}
} // namespace gikit
