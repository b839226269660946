#pragma once

// Decoder of the engine's crunched-texture container: one stream per texture
// that decodes to plain DXT1, DXT3 or DXT5 blocks, level by level and face by
// face. The texture layer reaches it only through the operations below
// (DecrunchTextureData drives them); the stream layout is ours and
// tools/crunch-pack writes it.
//
// Layout, little-endian:
//   0   4  magic "OXCT"
//   4   1  version, 1
//   5   1  block format code: 0 DXT1, 1 DXT3, 2 DXT5
//   6   1  payload codec: 0 zlib, 1 LZ4 (block format)
//   7   1  level count, 1 to 16
//   8   1  face count, 1 or 6
//   9   3  zero
//   12  4  width, 1 to 65536
//   16  4  height, 1 to 65536
//   20     for each level (level 0 first), for each face: a 32-bit payload
//          length, then that many bytes of compressed blocks
// Level i is max(1, width >> i) x max(1, height >> i) texels; its payload
// decodes to exactly ceil(w_i / 4) x ceil(h_i / 4) blocks of 8 (DXT1) or 16
// bytes, in row order.
//
// Game data is outside data: every read is bounded by the stream's size and
// every write by the destination size the caller passes; a bad header, a
// truncated payload or a level of the wrong size is refused. Streams made
// by other tools are not this layout and are refused at the header.
//
// No global state: a context holds what one stream needs (its payload table
// and an LZ4 codec object), so streams decode on any number of threads at
// once, one thread per context.

#include <cstddef>
#include <cstdint>

namespace crunch
{
enum : uint32_t
{
    kFormatDXT1 = 0,
    kFormatDXT3 = 1,
    kFormatDXT5 = 2,
};

enum : uint32_t
{
    kCodecZlib = 0,
    kCodecLZ4 = 1,
};

constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kMaxLevels = 16;
constexpr uint32_t kMaxFaces = 6;
constexpr uint32_t kMaxDimension = 65536;

// What the header says. The caller sets structSize to sizeof (36) so that the
// record can grow.
struct TextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levelCount;
    uint32_t faceCount;
    uint32_t bytesPerBlock;
    uint32_t format;
    uint32_t codec;
    uint32_t version;
};
static_assert(sizeof(TextureInfo) == 36, "the information record is 36 bytes");

struct Context;

// Fills `info` from a valid header; false for a short or bad one, or a
// record of another size.
bool GetTextureInfo(const void* data, size_t size, TextureInfo& info);
// 8 for DXT1, 16 for DXT3 and DXT5, 0 for any other code.
uint32_t GetBytesPerBlock(uint32_t format);

// A context over the caller's bytes (which must outlive it), or null when the
// header is bad. The payload table is read here; payloads that run past the
// end of the data are marked missing and their levels refused.
Context* UnpackBegin(const void* data, size_t size);
// Decodes level `level` of every face: face j into destinations[j], block
// row r at r x rowPitch bytes. Refused (false, destinations may be partly
// written) when the level or face count differs from the stream's, a
// destination cannot hold the level (destinationSize bytes each), a row does
// not fit the pitch, or the payload is missing, corrupt or of another size.
bool UnpackLevel(Context* context, void* const* destinations, uint32_t destinationCount, size_t destinationSize,
                 uint32_t rowPitch, uint32_t level);
// Frees the context; false for a null one.
bool UnpackEnd(Context* context);
} // namespace crunch
