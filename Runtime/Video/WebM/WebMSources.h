#pragma once

// Where a WebM media's bytes come from: a byte range of a local file read
// through the engine's file layer, or a URL downloaded whole into memory
// through the legacy download object (its range copied, the download let
// go). WebMByteReader picks the source by the path and answers the
// container parser's reads, never past the source's end.
//
// Threading: one media's thread at a time; the download's own thread runs
// only inside WebMMemorySource::Open.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Files/FileSystem/FileAccessor.h"

// Downloads above this size are refused.
constexpr uint64_t kWebMMemorySourceCap = 512ull * 1024 * 1024;

class WebMByteSource
{
public:
    virtual ~WebMByteSource() = default;
    // Offset 0 is the start, size 0 runs to the end; false for an empty or
    // missing range.
    virtual bool Open(const char* path, uint64_t offset, uint64_t size) = 0;
    // Reads at `position` inside the range, clipped to it; the bytes read.
    virtual size_t Read(uint64_t position, size_t length, uint8_t* buffer) = 0;
    virtual uint64_t GetLength() const = 0;
};

class WebMFileSource : public WebMByteSource
{
public:
    ~WebMFileSource() override;
    // Fails for an offset at or beyond the end of the file.
    bool Open(const char* path, uint64_t offset, uint64_t size) override;
    size_t Read(uint64_t position, size_t length, uint8_t* buffer) override;
    uint64_t GetLength() const override { return m_Size; }

private:
    FileAccessor m_File;
    bool m_Open = false;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
};

class WebMMemorySource : public WebMByteSource
{
public:
    // Waits for the whole download.
    bool Open(const char* url, uint64_t offset, uint64_t size) override;
    size_t Read(uint64_t position, size_t length, uint8_t* buffer) override;
    uint64_t GetLength() const override { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

class WebMByteReader
{
public:
    WebMByteReader() = default;
    ~WebMByteReader() { Close(); }
    WebMByteReader(const WebMByteReader&) = delete;
    WebMByteReader& operator=(const WebMByteReader&) = delete;

    // A path with a scheme other than "file:" is downloaded; anything else
    // is a local file.
    bool Open(const char* path, uint64_t offset, uint64_t size);
    void Close();
    bool IsOpen() const { return m_Source != nullptr; }

    // 0 when every byte was read (also for length 0); -1 for a negative
    // position or length, no source or a short read.
    int Read(int64_t position, int64_t length, uint8_t* buffer);
    // The source's length as both values; -1 without a source.
    int Length(int64_t* total, int64_t* available) const;

private:
    WebMByteSource* m_Source = nullptr;
};
