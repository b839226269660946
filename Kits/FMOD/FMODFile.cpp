/*
 * Gives one open file at a time to its callers, through the user's callbacks or, where a callback
 * is null, through C stdio. Each operation tests its own callback, so open, read, seek and close
 * must be supplied together: a null one treats the handle as a FILE*.
 */
#include "Kits/FMOD/FMODFile.h"

#include <cstdio>

namespace FMOD
{
Result KitFile::Open(const char* name, void* userData)
{
    Close();
    if (name == nullptr)
        return kResultInvalidParam;
    if (m_Callbacks.open != nullptr)
    {
        m_UserData = userData;
        // The callback gets the address of m_UserData, so a value it stores there reaches the
        // later calls. On failure m_Open stays false and Close never runs for this handle.
        Result result = m_Callbacks.open(name, &m_Size, &m_Handle, &m_UserData);
        if (result != kResultOK)
            return result;
    }
    else
    {
        FILE* file = std::fopen(name, "rb");
        if (file == nullptr)
            return kResultFileNotFound;
        std::fseek(file, 0, SEEK_END);
        long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        m_Size = size < 0 ? 0 : static_cast<uint32_t>(size);
        m_Handle = file;
    }
    m_Open = true;
    return kResultOK;
}

Result KitFile::Read(void* buffer, uint32_t size, uint32_t* bytesRead)
{
    uint32_t got = 0;
    Result result = kResultOK;
    if (!m_Open)
        result = kResultFileNoHandle;
    else if (m_Callbacks.read != nullptr)
        result = m_Callbacks.read(m_Handle, buffer, size, &got, m_UserData);
    else
    {
        got = static_cast<uint32_t>(std::fread(buffer, 1, size, static_cast<FILE*>(m_Handle)));
        // A short read still delivers its bytes: asking for 100 with 30 left gives 30 and
        // kResultFileEOF.
        result = got < size ? kResultFileEOF : kResultOK;
    }
    if (bytesRead != nullptr)
        *bytesRead = got;
    return result;
}

Result KitFile::Seek(uint32_t position)
{
    if (!m_Open)
        return kResultFileNoHandle;
    if (m_Callbacks.seek != nullptr)
        return m_Callbacks.seek(m_Handle, position, m_UserData);
    return std::fseek(static_cast<FILE*>(m_Handle), static_cast<long>(position), SEEK_SET) == 0 ? kResultOK
                                                                                                : kResultFileBad;
}

Result KitFile::Close()
{
    if (!m_Open)
        return kResultOK;
    // Cleared first, so even a failing close callback leaves the file closed.
    m_Open = false;
    Result result = kResultOK;
    if (m_Callbacks.close != nullptr)
        result = m_Callbacks.close(m_Handle, m_UserData);
    else
        std::fclose(static_cast<FILE*>(m_Handle));
    m_Handle = nullptr;
    m_UserData = nullptr;
    m_Size = 0;
    return result;
}
} // namespace FMOD
