#pragma once

// Version resources of executable images: the file's VS_VERSIONINFO block,
// found in a PE image's resource tree (type 16, its first name and first
// language), and queries into it. Images of this machine (ELF) carry no
// such resource: their size is 0, so readers take their "no version" path.
//
// The block a caller receives is: a 32-bit length n, the resource's n bytes,
// then room for the 8-bit copies of its texts (n * 3 / 2 + 8 bytes), which
// VerQueryValueA fills on demand at a place fixed by each text's position,
// as the platform's own calls do. Every length and offset read from a file
// is checked against the bytes that hold it.
//
// Threading: no shared state.

#include <cstddef>
#include <cstdint>

namespace win32
{
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// The resource's fixed part, as stored.
struct FixedFileInfo
{
    uint32_t signature;
    uint32_t structVersion;
    uint32_t fileVersionMS;
    uint32_t fileVersionLS;
    uint32_t productVersionMS;
    uint32_t productVersionLS;
    uint32_t fileFlagsMask;
    uint32_t fileFlags;
    uint32_t fileOS;
    uint32_t fileType;
    uint32_t fileSubtype;
    uint32_t fileDateMS;
    uint32_t fileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52, "stored layout");

// The offset and length of the version resource inside a PE image; false
// when the bytes are no PE image or hold none.
bool FindVersionResource(const uint8_t* image, size_t size, size_t& offset, size_t& length);

// 0 when the file holds no version resource (or cannot be read).
uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle);
// Fills `data` (at least the size above) with the block.
bool GetFileVersionInfoA(const char* path, uint32_t handle, uint32_t size, void* data);
// The same block made from a resource's bytes (for the readers' checks).
uint32_t GetVersionBlockSize(size_t resourceLength);
void MakeVersionBlock(const uint8_t* resource, size_t length, void* data);

// "\\": the fixed part; "\\VarFileInfo\\Translation": the language and
// code-page pairs; "\\StringFileInfo\\<lang><codepage>\\<name>": the text
// as UTF-8 with its terminator (length without it). False when missing.
bool VerQueryValueA(void* block, const char* subBlock, void** buffer, uint32_t* length);
} // namespace win32
