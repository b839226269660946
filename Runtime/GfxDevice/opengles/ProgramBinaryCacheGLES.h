#pragma once

// The cache of linked GL program binaries: one file per program in a folder
// of the user's cache ("OrvexShaderCache" under the temporary cache path),
// named by the MD5 of the program's five stage texts and holding the
// driver's binary format and the binary. A "version" file (the word 1 and the
// MD5 of the build version, the build platform and the OS version) empties
// the folder when any of them changes. The folder and its files are outside
// data: the folder is used only as a real directory of this user (0700), a
// file above 64 MiB or of 4 bytes or less is not handed to the driver, and
// every failure falls back to compiling from source.
//
// Threading: the thread on which the device's GL context is current.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
struct GLStageTexts;

// Once per process (later calls return at once); false when the folder
// cannot be used (the cache is then off).
bool InitProgramBinaryCache();
// The folder with its trailing "/", empty before a successful
// InitProgramBinaryCache.
const std::string& GetProgramBinaryCacheFolder();
// The 32 lower-case hexadecimal digits of the stage texts' digest.
void GetProgramCacheFileName(const GLStageTexts& stages, char name[33]);
// Told the stage texts and the file name of every program whose name
// GetProgramCacheFileName gives (the probes write the texts out with it;
// none by default).
using ProgramCacheKeyObserver = void (*)(const GLStageTexts& stages, const char* name);
void SetProgramCacheKeyObserver(ProgramCacheKeyObserver observer);
// The OS version text the signature hashes.
std::string GetProgramBinaryCacheOSVersion();
// Creates the program from the file and binds the vertex attribute names;
// the GL program name, or 0 when the file is missing, bad or refused.
GLuint LoadProgramFromBinaryCache(ApiGLES& api, const std::string& vertex, int32_t& channelMask,
                                  const std::string& path);
bool StoreProgramInBinaryCache(ApiGLES& api, GLuint program, const std::string& path);

// The signature's texts (the build's version and platform, the OS version
// of GLSystemFunctions) and its 20 bytes.
void ComputeProgramBinaryCacheSignature(const char* osVersion, uint8_t signature[20]);
// The folder below which "OrvexShaderCache/" lies; empty (the default): the
// temporary cache path. Forgets the set-up so that the next
// InitProgramBinaryCache runs again.
void SetProgramBinaryCacheRoot(const std::string& root);
constexpr int64_t kMaxProgramBinaryFileSize = int64_t(64) << 20;
