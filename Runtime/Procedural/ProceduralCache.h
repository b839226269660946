#pragma once

// The generated-texture cache of procedural materials with a cached loading
// behaviour (4 and 5): one folder per material in the caching manager's root,
// named by the material's "m_Hash" bytes as decimal numbers, holding its
// "__info" (written through the caching manager) and one "%u.cache" file
// per output, named by the output's package UID.
//
// File layout (little-endian): signature 0xF0000D01, width and height
// (uint16), kit pixel format, channel order and mipmap count (bytes), one
// padding byte, compressed size C and uncompressed size U (uint32), then C
// bytes of one LZ4 block.
//
// The folders are per-user data that other processes can write, so a file is
// taken only when it is exactly C + 20 bytes long, its kit format is one an
// output is rendered in, U is the byte size of its format, sides and mipmap
// count (0 read as the full chain), C is within the LZ4 bound of U and
// exactly U bytes decode. Any other file is deleted by the next load and its
// output renders again.
//
// The material operations are members of ProceduralMaterialData
// (ProceduralMaterial.h). Threading: the SubstanceSystem's worker, on a data
// copy; the caching manager serialises its own bookkeeping.

#include <cstddef>
#include <cstdint>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Hash128.h"

class FileAccessor;

constexpr uint32_t kProceduralCacheSignature = 0xF0000D01u;
constexpr uint64_t kProceduralCacheHeaderSize = 20;

// The folder name of a material hash: each of the 16 bytes as "%d".
CoreString GetProceduralCacheFolderName(const Hash128& hash);
// The file name of an output's package UID: "%u.cache".
CoreString GetProceduralCacheFileName(uint32_t packageUID);

// The engine format of a kit format an output is rendered in; -1 for others.
int32_t GetProceduralCacheEngineFormat(uint32_t kitFormat);
// The image's byte size: its format's chain of its mipmap count (0: the full
// chain) for its sides; 0 for an unknown format.
uint64_t GetProceduralCacheImageSize(const SubstanceOutputImage& image);

// Whether the open file is one this cache accepts (see above) without
// decoding it.
bool CheckCacheFileHeader(FileAccessor& file);
// Decodes the file into a new image (pixels under the Substance label,
// alignment 16); false, with `image` left without pixels, on any failure.
bool ReadCacheFileData(FileAccessor& file, SubstanceOutputImage& image);
// Writes the image with the file layout; U is the image's own byte size.
// Errors are logged; lack of room in the cache answers false silently.
bool WriteCacheFileData(FileAccessor& file, const SubstanceOutputImage& image);
