// Direct3D 11 program blobs of the shader data: the header cut, the DXBC
// chunk search and the input-signature repack. Every chunk found lies inside
// the container; a repacked signature is one chunk whose bytes are the
// found chunk's, and its checksum is the checksum of its own bytes.

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t type = 13 + input.Take<uint8_t>() % 12;
    const int32_t levelClass = input.Take<uint8_t>() % 7;
    const std::vector<uint8_t> blob = input.TakeRest();

    std::vector<uint8_t> code;
    const int32_t level = ParseD3D11ProgramBlob(type, levelClass, blob.data(), blob.size(), code, nullptr);
    if (level == kD3D11ProgramCorrupt)
    {
        FUZZ_CHECK(code.empty());
        return 0;
    }
    const size_t start = blob[0] != 0 ? 6 : 1;
    FUZZ_CHECK(code.size() == blob.size() - start);

    size_t at = 0;
    uint32_t dataSize = 0;
    const bool found = FindDxbcChunk(code.data(), code.size(), "ISGN", &at, &dataSize) ||
                       FindDxbcChunk(code.data(), code.size(), "ISG1", &at, &dataSize);
    if (found)
        FUZZ_CHECK(at + 8 + static_cast<size_t>(dataSize) <= code.size());

    std::vector<uint8_t> packed;
    FUZZ_CHECK(BuildInputSignatureContainer(code.data(), code.size(), packed) == found);
    if (!found)
        return 0;
    FUZZ_CHECK(packed.size() == 44 + static_cast<size_t>(dataSize));
    FUZZ_CHECK(std::memcmp(packed.data() + 36, code.data() + at, 8 + dataSize) == 0);
    size_t again = 0;
    uint32_t againSize = 0;
    FUZZ_CHECK(FindDxbcChunk(packed.data(), packed.size(), reinterpret_cast<const char*>(packed.data() + 36), &again,
                             &againSize));
    FUZZ_CHECK(again == 36 && againSize == dataSize);
    uint32_t checksum[4];
    ComputeDxbcChecksum(packed.data() + 20, packed.size() - 20, checksum);
    for (int i = 0; i < 4; ++i)
    {
        uint32_t stored = 0;
        std::memcpy(&stored, packed.data() + 4 + 4 * i, 4);
        FUZZ_CHECK(stored == checksum[i]);
    }
    return 0;
}
