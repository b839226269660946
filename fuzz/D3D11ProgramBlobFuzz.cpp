// Direct3D 11 program blobs of the shader data: the header cut, the DXBC
// chunk search and the input-signature repack. Every chunk found lies inside
// the container; a repacked signature is one chunk whose bytes are the
// found chunk's, and its checksum is the checksum of its own bytes.

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

// The first two input bytes choose a program type and a level class, and the rest is the blob.
// Parsing cuts the blob's header off and leaves the code, on which the chunk search and the
// signature repack are then run and held against each other. The repacked container goes back
// through the same search and checksum routines, so a disagreement between writer and reader
// shows. The seeder builds small containers by hand in that same byte order.
FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    // Gives types 13 to 24; the 2 that opens a vertex seed becomes type 15.
    const int32_t type = 13 + input.Take<uint8_t>() % 12;
    const int32_t levelClass = input.Take<uint8_t>() % 7;
    const std::vector<uint8_t> blob = input.TakeRest();

    std::vector<uint8_t> code;
    const int32_t level = ParseD3D11ProgramBlob(type, levelClass, blob.data(), blob.size(), code, nullptr);
    // A refused blob must leave no partial code behind, and the checks below rely on a blob that
    // parsed.
    if (level == kD3D11ProgramCorrupt)
    {
        FUZZ_CHECK(code.empty());
        return 0;
    }
    // A nonzero first byte means a six-byte header, zero means that byte alone: the vertex-header
    // seed loses 1, 0, 0, 0, 0, 0 and its code starts at DXBC.
    const size_t start = blob[0] != 0 ? 6 : 1;
    FUZZ_CHECK(code.size() == blob.size() - start);

    size_t at = 0;
    uint32_t dataSize = 0;
    // ISG1 is tried only when ISGN is absent, so the offset and size belong to whichever tag
    // matched.
    const bool found = FindDxbcChunk(code.data(), code.size(), "ISGN", &at, &dataSize) ||
                       FindDxbcChunk(code.data(), code.size(), "ISG1", &at, &dataSize);
    if (found)
        FUZZ_CHECK(at + 8 + static_cast<size_t>(dataSize) <= code.size());

    std::vector<uint8_t> packed;
    FUZZ_CHECK(BuildInputSignatureContainer(code.data(), code.size(), packed) == found);
    if (!found)
        return 0;
    // 44 is a 32-byte container header, one 4-byte chunk offset and the chunk's 8-byte tag and
    // size. The 12-byte seed signature packs to 56 bytes, its chunk starting at 36.
    FUZZ_CHECK(packed.size() == 44 + static_cast<size_t>(dataSize));
    FUZZ_CHECK(std::memcmp(packed.data() + 36, code.data() + at, 8 + dataSize) == 0);
    size_t again = 0;
    uint32_t againSize = 0;
    // The tag is taken from the packed bytes themselves, so one search serves both signature
    // kinds.
    FUZZ_CHECK(FindDxbcChunk(packed.data(), packed.size(), reinterpret_cast<const char*>(packed.data() + 36), &again,
                             &againSize));
    FUZZ_CHECK(again == 36 && againSize == dataSize);
    uint32_t checksum[4];
    // The sum starts at byte 20, past the DXBC tag and the four checksum words, which cannot cover
    // themselves.
    ComputeDxbcChecksum(packed.data() + 20, packed.size() - 20, checksum);
    for (int i = 0; i < 4; ++i)
    {
        uint32_t stored = 0;
        std::memcpy(&stored, packed.data() + 4 + 4 * i, 4);
        FUZZ_CHECK(stored == checksum[i]);
    }
    return 0;
}

void SeedD3D11ProgramBlobs(const std::filesystem::path& folder)
{
    auto container = [](const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
    {
        std::vector<uint8_t> bytes(32 + 4 * chunks.size(), 0);
        // The data pointer is fetched on each call because the buffer may move when a chunk is
        // appended.
        auto put = [&bytes](size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
        std::memcpy(bytes.data(), "DXBC", 4);
        put(20, 1);
        put(28, static_cast<uint32_t>(chunks.size()));
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            // The offset must be recorded before the resize, while the size is still the place
            // where this chunk will start.
            put(32 + 4 * i, static_cast<uint32_t>(bytes.size()));
            const size_t at = bytes.size();
            bytes.resize(at + 8 + chunks[i].second.size());
            std::memcpy(bytes.data() + at, chunks[i].first.data(), 4);
            put(at + 4, static_cast<uint32_t>(chunks[i].second.size()));
            std::memcpy(bytes.data() + at + 8, chunks[i].second.data(), chunks[i].second.size());
        }
        put(24, static_cast<uint32_t>(bytes.size()));
        return bytes;
    };
    const std::vector<uint8_t> signature = {1, 0, 0, 0, 8, 0, 0, 0, 'P', 'O', 'S', 0};
    const std::vector<uint8_t> vertex = container({{"ISGN", signature}, {"SHDR", {1, 2, 3, 4}}});
    std::vector<uint8_t> plain = {2, 5, 0};
    plain.insert(plain.end(), vertex.begin(), vertex.end());
    FuzzSeed(folder, "d3d11_program_blob", "vertex-plain", plain);
    std::vector<uint8_t> headed = {3, 5, 1, 0, 0, 0, 0, 0};
    headed.insert(headed.end(), vertex.begin(), vertex.end());
    FuzzSeed(folder, "d3d11_program_blob", "vertex-header", headed);
    // The one-byte RDEF chunk starts at 40 and takes 9 bytes, so ISG1 lands at 49, off a four-byte
    // boundary.
    const std::vector<uint8_t> older = container({{"RDEF", {9}}, {"ISG1", signature}});
    std::vector<uint8_t> olderBlob = {2, 5, 0};
    olderBlob.insert(olderBlob.end(), older.begin(), older.end());
    FuzzSeed(folder, "d3d11_program_blob", "vertex-isg1", olderBlob);
    const std::vector<uint8_t> pixel = container({{"SHDR", {7}}});
    std::vector<uint8_t> pixelBlob = {4, 4, 0};
    pixelBlob.insert(pixelBlob.end(), pixel.begin(), pixel.end());
    FuzzSeed(folder, "d3d11_program_blob", "pixel-no-signature", pixelBlob);
    FuzzSeed(folder, "d3d11_program_blob", "one-zero", {2, 5, 0});
    // Six header bytes with no code behind them.
    FuzzSeed(folder, "d3d11_program_blob", "short-header", {2, 5, 1, 0, 0, 0, 0, 0});
}
FUZZ_SEEDS(SeedD3D11ProgramBlobs)
