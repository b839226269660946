#pragma once

// The kit's file reader: every byte the kit reads goes through the file
// callbacks installed with System::setFileSystem, or through the C library
// when none are installed. The sound decoders read through it.
//
// Threading: one reader is used by one thread at a time; the callbacks it
// calls must be safe on the kit's threads. Ownership: the reader owns its
// open handle and closes it on destruction.

#include <cstdint>

#include "Kits/FMOD/FMODTypes.h"

namespace FMOD
{
struct FileCallbacks
{
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

class System;
// The callbacks the system has installed (all null without any).
FileCallbacks GetFileCallbacks(System* system);

class KitFile
{
public:
    explicit KitFile(const FileCallbacks& callbacks) : m_Callbacks(callbacks) {}
    ~KitFile() { Close(); }
    KitFile(const KitFile&) = delete;
    KitFile& operator=(const KitFile&) = delete;

    // userData: what the open callback finds in *userData (a sound's own
    // file callbacks receive its description's user data).
    Result Open(const char* name, void* userData = nullptr);
    // kResultFileEOF when fewer than size bytes came (bytesRead tells how
    // many).
    Result Read(void* buffer, uint32_t size, uint32_t* bytesRead);
    Result Seek(uint32_t position);
    Result Close();
    uint32_t Size() const { return m_Size; }

private:
    FileCallbacks m_Callbacks;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    uint32_t m_Size = 0;
    bool m_Open = false;
};
} // namespace FMOD
