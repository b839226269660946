/*
 * Keeps linked GL programs on disk so that a later run can hand the driver a binary instead of
 * shader source. InitProgramBinaryCache comes first: it compares the signature stored in the
 * folder with the current one, empties the folder on a mismatch and sets the folder path.
 * GetProgramCacheFileName turns stage texts into a file name, StoreProgramInBinaryCache writes a
 * linked program and LoadProgramFromBinaryCache reads one back. The root, the folder and the
 * set-up flag are plain statics without a lock, so calls must not overlap.
 */
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"

using namespace gles;

namespace
{
// The build platform's name as the signature hashes it: a 15-byte field.
const char kBuildPlatformField[15] = "WindowsPlayer";

std::string s_Root;
std::string s_Folder;
// True with an empty s_Folder means that the set-up ran and failed, so the cache stays off until
// the root is set again.
bool s_Initialized = false;

// A real directory (not a link) owned by this user.
bool IsOwnDirectory(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// One element of `size` bytes through the stream, retried while the stream
// reports an error with errno EINTR.
bool Transfer(FILE* file, void* data, size_t size, bool write)
{
    for (;;)
    {
        // Cleared first, so that an EINTR left by an earlier call is not taken for this one's.
        errno = 0;
        const size_t done = write ? std::fwrite(data, size, 1, file) : std::fread(data, size, 1, file);
        if (done == 1)
            return true;
        if (!std::ferror(file) || errno != EINTR)
            return false;
        std::clearerr(file);
    }
}

// Written beside the file and renamed over it, so that another process
// reading the folder sees the old file or the whole new one.
bool WriteFile(const std::string& path, const void* data, size_t size)
{
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = Transfer(file, const_cast<void*>(data), size, true);
    // fclose runs in every case and its result counts, because buffered bytes may reach the disk
    // only there. The rename is tried only when both the write and the close succeeded.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, int64_t maxSize)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    ok = ok && size >= 0 && size <= maxSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(size));
        // An empty file skips Transfer, since a zero-sized fread returns 0 and would look like a
        // failure.
        ok = size == 0 || Transfer(file, bytes.data(), bytes.size(), false);
    }
    std::fclose(file);
    return ok;
}

ProgramCacheKeyObserver s_KeyObserver = nullptr;
} // namespace

std::string GetProgramBinaryCacheOSVersion()
{
    const GLSystemFunctions& system = GetGLSystemFunctions();
    return system.osVersionText != nullptr ? std::string(system.osVersionText().c_str()) : std::string();
}

void SetProgramCacheKeyObserver(ProgramCacheKeyObserver observer)
{
    s_KeyObserver = observer;
}

void ComputeProgramBinaryCacheSignature(const char* osVersion, uint8_t signature[20])
{
    // The 20 bytes are this word (4) followed by the MD5 digest (16). The word is never zero, so a
    // zeroed buffer cannot equal a signature.
    const uint32_t word = 1;
    std::memcpy(signature, &word, 4);
    MD5Context md5;
    MD5Init(&md5);
    MD5Update(&md5, kPlayerEngineVersion, std::strlen(kPlayerEngineVersion));
    // sizeof takes in the padding: 13 characters and two zero bytes, 15 in all.
    MD5Update(&md5, kBuildPlatformField, sizeof(kBuildPlatformField));
    MD5Update(&md5, osVersion, std::strlen(osVersion));
    MD5Final(&md5, signature + 4);
}

void SetProgramBinaryCacheRoot(const std::string& root)
{
    s_Root = root;
    s_Folder.clear();
    s_Initialized = false;
}

bool InitProgramBinaryCache()
{
    if (s_Initialized)
        return !s_Folder.empty();
    // Set before the work, so a failed set-up is remembered and not repeated on every call.
    s_Initialized = true;
    const std::string root = s_Root.empty() ? std::string(GetTemporaryCachePath().c_str()) : s_Root;
    if (root.empty())
        return false;
    const std::string folder = root + "/OrvexShaderCache/";
    // Without the trailing slash, because lstat on a path that ends in one would follow a link
    // instead of reporting it.
    const std::string directory = folder.substr(0, folder.size() - 1);
    uint8_t signature[20];
    ComputeProgramBinaryCacheSignature(GetProgramBinaryCacheOSVersion().c_str(), signature);

    if (IsOwnDirectory(directory))
    {
        // Stays zero when the version file is missing, too long or too short, which then counts as
        // a mismatch.
        uint8_t stored[20] = {};
        std::vector<uint8_t> bytes;
        if (ReadFile(folder + "version", bytes, 20) && bytes.size() == 20)
            std::memcpy(stored, bytes.data(), 20);
        if (std::memcmp(stored, signature, 20) == 0)
        {
            s_Folder = folder;
            return true;
        }
    }
    // Emptied whole: remove_all removes a link itself, never what it names.
    std::error_code error;
    // The error is not examined: if anything is left at the path, mkdir fails on it and the cache
    // stays off.
    std::filesystem::remove_all(directory, error);
    if (mkdir(directory.c_str(), 0700) != 0 || !IsOwnDirectory(directory))
        return false;
    if (!WriteFile(folder + "version", signature, sizeof(signature)))
        return false;
    // Set last, so the folder is published only once its version file is in place.
    s_Folder = folder;
    return true;
}

const std::string& GetProgramBinaryCacheFolder()
{
    return s_Folder;
}

void GetProgramCacheFileName(const GLStageTexts& stages, char name[33])
{
    MD5Context md5;
    MD5Init(&md5);
    // The order of the stages is part of the name: changing it would orphan the files already
    // stored.
    for (const std::string* text : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.hull, &stages.domain})
        MD5Update(&md5, text->data(), text->size());
    uint8_t digest[16];
    MD5Final(&md5, digest);
    BytesToHex(digest, 16, name);
    name[32] = '\0';
    if (s_KeyObserver != nullptr)
        s_KeyObserver(stages, name);
}

GLuint LoadProgramFromBinaryCache(ApiGLES& api, const std::string& vertex, int32_t& channelMask,
                                  const std::string& path)
{
    std::vector<uint8_t> bytes;
    // Four bytes hold the binary format, so at least one more is needed. A file of 1004 bytes
    // gives a binary of 1000.
    if (!ReadFile(path, bytes, kMaxProgramBinaryFileSize) || bytes.size() <= 4)
        return 0;
    GLenum format = 0;
    std::memcpy(&format, bytes.data(), 4);
    GLint program = static_cast<GLint>(api.CreateProgram());
    int32_t mask = 0;
    if (!BindVertexAttributesGL(api, vertex, static_cast<GLuint>(program), mask))
    {
        api.DeleteProgram(program);
        return 0;
    }
    GLint formatCount = api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS);
    if (formatCount < 0 || formatCount > 64)
        formatCount = 0;
    // One spare element keeps the vector from being empty when the driver reports no formats.
    std::vector<GLint> formats(static_cast<size_t>(formatCount) + 1, 0);
    if (formatCount > 0)
        api.gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    bool known = false;
    for (GLint i = 0; i < formatCount; ++i)
        known = known || static_cast<GLenum>(formats[static_cast<size_t>(i)]) == format;
    // A format the driver does not list, for example after a driver change, is refused before
    // glProgramBinary sees it.
    if (!known)
    {
        api.DeleteProgram(program);
        return 0;
    }
    api.gl.glProgramBinary(static_cast<GLuint>(program), format, bytes.data() + 4,
                           static_cast<GLsizei>(bytes.size() - 4));
    GLint linked = 0;
    api.gl.glGetProgramiv(static_cast<GLuint>(program), GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        api.DeleteProgram(program);
        return 0;
    }
    // Written only on success, so after a failure the caller's mask is unchanged.
    channelMask = mask;
    return static_cast<GLuint>(program);
}

bool StoreProgramInBinaryCache(ApiGLES& api, GLuint program, const std::string& path)
{
    if (program == 0)
        return false;
    GLint length = 0;
    api.gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // Leaves room for the four format bytes, so a stored file stays within the limit the loader
    // accepts.
    if (length <= 0 || length > kMaxProgramBinaryFileSize - 4)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length) + 4);
    GLsizei written = 0;
    GLenum format = 0;
    api.gl.glGetProgramBinary(program, length, &written, &format, bytes.data() + 4);
    if (written <= 0 || written > length)
        return false;
    std::memcpy(bytes.data(), &format, 4);
    // Uses the count the driver wrote, which may be less than the length it announced.
    return WriteFile(path, bytes.data(), static_cast<size_t>(written) + 4);
}
