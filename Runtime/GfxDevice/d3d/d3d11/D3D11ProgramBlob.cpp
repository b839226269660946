/*
 * Strips the prefix from a stored shader blob to get its bytecode, and reads, checks and builds
 * the DXBC containers such bytecode can hold. Chunk lookup and validation walk the same offset
 * table after the 32-byte header, and the signature builder copies a found chunk into a new
 * one-chunk container. Validation and building share one checksum routine, so a container built
 * here carries the sum that validation expects.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/MD5.h"

namespace
{
// Assembles the word byte by byte, lowest first, so neither the host's byte order nor the
// alignment of the pointer matters.
uint32_t ReadWord(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteWord(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}
} // namespace

// An unsuitable type is only reported: level stays 1 and the bytecode is still extracted. Failure
// is signalled by kD3D11ProgramCorrupt, with bytecode left empty.
int32_t ParseD3D11ProgramBlob(int32_t type, int32_t featureLevelClass, const uint8_t* blob, size_t size,
                              std::vector<uint8_t>& bytecode, bool* unsupported)
{
    bytecode.clear();
    int32_t level = 1;
    bool fits = true;
    if (featureLevelClass >= 3)
    {
        if (type == 15 || type == 17 || type == 19)
            level = 4;
        else if (type == 16 || type == 18 || (type >= 20 && type <= 22))
            level = 7;
        else
            fits = false;
    }
    else
        fits = type == 13 || type == 14;
    if (!fits)
        ORVEX_WARNING("Unsupported shader type %d found", type);
    if (unsupported != nullptr)
        *unsupported = !fits;
    if (size == 0 || blob == nullptr)
    {
        ORVEX_ERROR("D3D shader blob is empty!");
        return kD3D11ProgramCorrupt;
    }
    // The first byte decides the prefix length: zero means only that byte is skipped, anything
    // else skips six. A blob holding nothing beyond its prefix is rejected.
    const size_t start = blob[0] != 0 ? 6 : 1;
    if (start >= size)
    {
        ORVEX_ERROR("D3D shader bytecode missing from blob!");
        return kD3D11ProgramCorrupt;
    }
    bytecode.assign(blob + start, blob + size);
    return level;
}

// The offset returned is that of the chunk's 8-byte header (code, then data size), while dataSize
// excludes that header. The first match wins, and both outputs stay untouched on failure.
bool FindDxbcChunk(const uint8_t* container, size_t size, const char code[4], size_t* offset, uint32_t* dataSize)
{
    if (container == nullptr || size < 32 || std::memcmp(container, "DXBC", 4) != 0)
        return false;
    // Held in 64 bits so that the sums below cannot wrap for large 32-bit values and slip past the
    // bounds tests.
    const uint64_t count = ReadWord(container + 28);
    if (32 + 4 * count > size)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t at = ReadWord(container + 32 + 4 * i);
        // A chunk out of bounds is skipped here and the search goes on, whereas
        // IsValidDxbcContainer rejects the whole container.
        if (at + 8 > size)
            continue;
        const uint64_t data = ReadWord(container + at + 4);
        if (at + 8 + data > size || std::memcmp(container + at, code, 4) != 0)
            continue;
        *offset = static_cast<size_t>(at);
        *dataSize = static_cast<uint32_t>(data);
        return true;
    }
    return false;
}

// MD5 with a different ending: the bit count opens the final block and a second length word closes
// it. For 100 bytes, 64 are hashed directly and 36 remain; the last block holds 800, those 36
// bytes, 0x80 at index 40 and 201 at index 60.
void ComputeDxbcChecksum(const uint8_t* data, size_t size, uint32_t checksum[4])
{
    MD5Context context;
    MD5Init(&context);
    const size_t full = size / 64 * 64;
    if (full > 0)
        MD5Update(&context, data, full);
    const size_t rest = size - full;
    const uint32_t bits = static_cast<uint32_t>(size * 8);
    const uint32_t last = static_cast<uint32_t>(size * 2 + 1);
    uint8_t block[64];
    std::memset(block, 0, sizeof(block));
    // With 56 or more bytes left, the tail and its marker fill a block of their own and the
    // lengths go into another. At 55 the marker lands on index 59, just before the closing word.
    if (rest + 1 > 56)
    {
        std::memcpy(block, data + full, rest);
        block[rest] = 0x80;
        MD5Update(&context, block, 64);
        std::memset(block, 0, sizeof(block));
        WriteWord(block, bits);
        WriteWord(block + 60, last);
    }
    else
    {
        WriteWord(block, bits);
        if (rest > 0)
            std::memcpy(block + 4, data + full, rest);
        block[4 + rest] = 0x80;
        WriteWord(block + 60, last);
    }
    MD5Update(&context, block, 64);
    // The state is read directly because finishing MD5 the usual way would append the standard
    // padding as well.
    for (int i = 0; i < 4; ++i)
        checksum[i] = context.state[i];
}

bool IsValidDxbcContainer(const uint8_t* container, size_t size)
{
    if (container == nullptr || size < 32 || std::memcmp(container, "DXBC", 4) != 0)
        return false;
    // The stored total must match exactly, so trailing bytes also make the container invalid.
    if (ReadWord(container + 24) != size)
        return false;
    const uint64_t count = ReadWord(container + 28);
    if (32 + 4 * count > size)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t at = ReadWord(container + 32 + 4 * i);
        if (at + 8 > size || at + 8 + ReadWord(container + at + 4) > size)
            return false;
    }
    uint32_t checksum[4];
    ComputeDxbcChecksum(container + 20, size - 20, checksum);
    for (int i = 0; i < 4; ++i)
        if (ReadWord(container + 4 + 4 * i) != checksum[i])
            return false;
    return true;
}

// The bytecode must not point into out, which is cleared before the search.
bool BuildInputSignatureContainer(const uint8_t* bytecode, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    size_t at = 0;
    uint32_t dataSize = 0;
    if (!FindDxbcChunk(bytecode, size, "ISGN", &at, &dataSize) &&
        !FindDxbcChunk(bytecode, size, "ISG1", &at, &dataSize))
        return false;
    // For 44 data bytes the chunk takes 52 and the container 88: a 32-byte header, one 4-byte
    // offset and the chunk at 36.
    const size_t chunk = 8 + static_cast<size_t>(dataSize);
    out.assign(32 + 4 + chunk, 0);
    std::memcpy(out.data(), "DXBC", 4);
    WriteWord(out.data() + 20, 1);
    WriteWord(out.data() + 24, static_cast<uint32_t>(out.size()));
    WriteWord(out.data() + 28, 1);
    WriteWord(out.data() + 32, 36);
    std::memcpy(out.data() + 36, bytecode + at, chunk);
    uint32_t checksum[4];
    // Must come last, as the sum covers everything from byte 20 on, including the sizes and offset
    // written above.
    ComputeDxbcChecksum(out.data() + 20, out.size() - 20, checksum);
    for (int i = 0; i < 4; ++i)
        WriteWord(out.data() + 4 + 4 * i, checksum[i]);
    return true;
}
