#pragma once

// Program blobs for the Direct3D 11 tests: DXBC containers of given chunks
// (the writer's, tools/dxbc-writer), the shader data's blob header, and
// input-signature chunk data.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/dxbc-writer/DxbcWriter.h"

namespace d3d11test
{
inline void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A DXBC container of the chunks (code, data), sealed with its checksum.
inline std::vector<uint8_t> Container(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
{
    return dxbcwriter::WriteContainer(chunks);
}

// A blob of the shader data: header flag, five skipped bytes when set.
inline std::vector<uint8_t> Blob(const std::vector<uint8_t>& container, bool header)
{
    std::vector<uint8_t> blob = header ? std::vector<uint8_t>{1, 9, 9, 9, 9, 9} : std::vector<uint8_t>{0};
    blob.insert(blob.end(), container.begin(), container.end());
    return blob;
}

inline const std::vector<uint8_t> kSignature = {2, 0, 0, 0, 8, 0, 0, 0, 'P', 'O', 'S'};

// The data of an input-signature chunk reading the (semantic, index) pairs.
inline std::vector<uint8_t> SignatureData(const std::vector<std::pair<std::string, uint32_t>>& reads)
{
    std::vector<uint8_t> data(8 + 24 * reads.size(), 0);
    PutWord(data, 0, static_cast<uint32_t>(reads.size()));
    PutWord(data, 4, 8);
    for (size_t i = 0; i < reads.size(); ++i)
    {
        const size_t entry = 8 + 24 * i;
        PutWord(data, entry, static_cast<uint32_t>(data.size()));
        PutWord(data, entry + 4, reads[i].second);
        PutWord(data, entry + 16, static_cast<uint32_t>(i));
        data.insert(data.end(), reads[i].first.begin(), reads[i].first.end());
        data.push_back(0);
    }
    return data;
}
} // namespace d3d11test
