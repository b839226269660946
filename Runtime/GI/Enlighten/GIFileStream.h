#pragma once

// The byte stream the GI kit's readers consume, over an open FileAccessor
// (not owned: the loader opens and closes it). Small reads are served from a
// 4,096-byte window holding one page of the file; a read that the window
// cannot serve, or that would not fit in the page of its position, goes
// straight to the file. The ok flag clears at the first failed read and is
// never set again; the end flag is kept for the kit and never set.
//
// Positions are 64-bit; BytesLeft (the file's size less the position, 0
// past the end) lets readers refuse a length or a count before they
// allocate for it. Write and Flush use the same window as a write buffer;
// no reader calls them.

#include <cstddef>
#include <cstdint>

#include "Kits/Enlighten/include/GeoBase.h"

class FileAccessor;

class GIFileStream final : public Geo::IGeoInputStream
{
public:
    static const uint64_t kWindowBytes = 4096;

    explicit GIFileStream(FileAccessor* file);
    ~GIFileStream() override;

    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t Tell() const override { return static_cast<int64_t>(m_Position); }
    bool Seek(int64_t position) override;
    bool IsEof() const override { return m_End != 0; }
    bool IsOk() const override { return m_Ok != 0; }

    // Copies into the window (flushing it first when the write falls outside
    // it); a write larger than the window goes straight to the file. Answers
    // the whole elements written; 0 and the ok flag cleared on failure.
    size_t Write(const void* source, size_t elementSize, size_t count);
    // Writes the window's bytes at its start; false when fewer were written.
    bool Flush();

    // The bytes from the position to the end of the file (0 past it).
    uint64_t BytesLeft() const;
    // Clears the ok flag: a reader found a length or count the file cannot
    // hold.
    void MarkCorrupt() { m_Ok = 0; }

private:
    FileAccessor* m_File;
    uint8_t m_Ok = 1;
    uint8_t m_End = 0;
    uint64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowLength = 0;
    uint8_t m_Window[kWindowBytes];
    // Set while the window holds bytes written and not flushed.
    bool m_WindowDirty = false;
    uint64_t m_FileSize = 0;
};
