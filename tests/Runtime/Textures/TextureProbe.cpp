// texture-probe: writes the files the texture checks compare with other
// programs (tests/Runtime/Textures/texture_check.py):
//   texture-probe dds <dxt1|dxt3|dxt5|ati1|ati2> <width> <height> <seed> <out.dds> <out.rgba>
//       random blocks as a DDS file, and what our decoder makes of them
//       (width x height RGBA32, rows from the top)
//   texture-probe photo <width> <height> <normal|high> <out.dds> <out.rgba>
//       a photo-like picture compressed by CompressImageDXT to DXT5 as a DDS
//       file, and the picture itself
//   texture-probe blocks <dxt1|dxt3|dxt5> <width> <height> <levels> <faces> <seed> <out>
//       random DXT blocks in the decrunched layout
//   texture-probe decrunch <in> <width> <height> <levels> <faces> <out>
//       DecrunchTextureData of a crunched stream, its bytes
//
// The random blocks keep away from the one place where the outside decoder
// follows another published convention than ours, so that every held channel
// must agree exactly: interpolated alpha endpoints differ by a multiple of 7
// (eight-value mode) or 5 (six-value mode), where rounding and truncating
// division agree. Our rounding itself is pinned by the unit tests. DXT3 and
// DXT5 colour halves take every order of their endpoints, a third of them
// with colour 0 not above colour 1 (the order that means three colours only
// in DXT1).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureDecrunch.h"

namespace
{
bool WriteFile(const char* path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A DDS file of one level in a four-character-code block format.
std::vector<uint8_t> DDSFile(const char* fourcc, int width, int height, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    Put32(out, uint32_t(height));
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(blocks.size()));
    Put32(out, 0); // depth
    Put32(out, 1); // mip count
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);  // pixel format size
    Put32(out, 0x4); // four-character code
    out.insert(out.end(), fourcc, fourcc + 4);
    for (int i = 0; i < 5; ++i)
        Put32(out, 0);
    Put32(out, 0x1000); // texture
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

void RandomBytes(std::mt19937& random, uint8_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(random());
}

// Random endpoints; every third block with colour 0 not above colour 1
// (every ninth with the two equal).
void ColourHalf(std::mt19937& random, uint8_t* block)
{
    RandomBytes(random, block, 8);
    uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    const uint32_t kind = random() % 9;
    if (kind < 3 && c0 > c1)
        std::swap(c0, c1);
    if (kind == 0)
        c1 = c0;
    block[0] = uint8_t(c0);
    block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1);
    block[3] = uint8_t(c1 >> 8);
}

// Endpoints whose interpolated values are whole numbers, random indexes.
void ExactAlphaBlock(std::mt19937& random, uint8_t* block)
{
    RandomBytes(random, block, 8);
    const int a1 = block[1];
    if ((random() & 1) != 0 && a1 <= 248)
    {
        // Eight-value mode: a0 = a1 + 7k above a1.
        const int k = 1 + int(random() % uint32_t((255 - a1) / 7));
        block[0] = uint8_t(a1 + 7 * k);
    }
    else
    {
        // Six-value mode: a0 = a1 - 5k, not above a1.
        const int k = int(random() % uint32_t(a1 / 5 + 1));
        block[0] = uint8_t(a1 - 5 * k);
    }
}

int Dds(const std::string& kind, int width, int height, uint32_t seed, const char* ddsPath, const char* rgbaPath)
{
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    const size_t blockBytes = kind == "dxt1" || kind == "ati1" ? 8 : 16;
    std::vector<uint8_t> blocks(size_t(across) * down * blockBytes);
    std::mt19937 random(seed);
    for (size_t at = 0; at < blocks.size(); at += blockBytes)
    {
        uint8_t* block = blocks.data() + at;
        if (kind == "dxt1")
            RandomBytes(random, block, 8);
        else if (kind == "dxt3")
        {
            RandomBytes(random, block, 8);
            ColourHalf(random, block + 8);
        }
        else if (kind == "dxt5")
        {
            ExactAlphaBlock(random, block);
            ColourHalf(random, block + 8);
        }
        else if (kind == "ati1")
            ExactAlphaBlock(random, block);
        else if (kind == "ati2")
        {
            ExactAlphaBlock(random, block);
            ExactAlphaBlock(random, block + 8);
        }
        else
            return 2;
    }
    const int pitch = across * 4;
    std::vector<uint32_t> pixels(size_t(pitch) * down * 4);
    if (kind == "dxt1")
        DecompressDXT1(across, down, pitch, blocks.data(), pixels.data());
    else if (kind == "dxt3")
        DecompressDXT3(across, down, pitch, blocks.data(), pixels.data());
    else if (kind == "dxt5")
        DecompressDXT5(across, down, pitch, blocks.data(), pixels.data());
    else
        DecompressBC4BC5(across, down, pitch, blocks.data(), pixels.data(), kind == "ati2");
    std::vector<uint8_t> cropped;
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(pixels.data() + size_t(y) * pitch);
        cropped.insert(cropped.end(), row, row + size_t(width) * 4);
    }
    std::string fourcc = kind;
    for (char& c : fourcc)
        c = char(std::toupper(c));
    const std::vector<uint8_t> dds = DDSFile(fourcc.c_str(), width, height, blocks);
    return WriteFile(ddsPath, dds.data(), dds.size()) && WriteFile(rgbaPath, cropped.data(), cropped.size()) ? 0 : 1;
}

// Smooth colour fields, hard-edged shapes, fine texture and grain: the mix a
// photograph gives a block encoder.
std::vector<uint8_t> PhotoLike(int width, int height)
{
    std::vector<uint8_t> image(size_t(width) * height * 4);
    std::mt19937 grain(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double u = double(x) / width, v = double(y) / height;
            double r = 0.55 + 0.35 * std::sin(3.1 * u + 1.3 * v) + 0.05 * std::sin(40 * u * v);
            double g = 0.45 + 0.30 * std::cos(2.3 * v - 0.7 * u);
            double b = 0.40 + 0.35 * std::sin(1.7 * (u + v) + 2.0);
            const double dx = u - 0.62, dy = v - 0.41;
            if (dx * dx + dy * dy < 0.04) // a bright disc
            {
                r = 0.95 - 0.5 * (dx * dx + dy * dy) * 10;
                g = 0.80;
                b = 0.30;
            }
            if (u > 0.1 && u < 0.3 && v > 0.55 && v < 0.9) // a dark window with stripes
            {
                const double stripe = (int(y / 3) % 2) ? 0.05 : 0.0;
                r = 0.15 + stripe;
                g = 0.18 + stripe;
                b = 0.25 + stripe;
            }
            const double noise = (double(grain() % 1000) / 1000.0 - 0.5) * 0.04;
            auto byte = [noise](double value)
            { return uint8_t(std::lround(std::min(1.0, std::max(0.0, value + noise)) * 255)); };
            uint8_t* p = &image[(size_t(y) * width + x) * 4];
            p[0] = byte(r);
            p[1] = byte(g);
            p[2] = byte(b);
            // Alpha: a radial fade with grain, opaque over the disc.
            const double fade = 0.3 + 0.7 * std::min(1.0, std::hypot(u - 0.5, v - 0.5) * 1.4);
            p[3] = dx * dx + dy * dy < 0.04 ? 255 : byte(fade);
        }
    return image;
}

int Photo(int width, int height, bool highQuality, const char* ddsPath, const char* rgbaPath)
{
    const std::vector<uint8_t> image = PhotoLike(width, height);
    std::vector<uint8_t> blocks(size_t((width + 3) / 4) * ((height + 3) / 4) * 16);
    CompressImageDXT(width, height, image.data(), blocks.data(), true, highQuality);
    const std::vector<uint8_t> dds = DDSFile("DXT5", width, height, blocks);
    return WriteFile(ddsPath, dds.data(), dds.size()) && WriteFile(rgbaPath, image.data(), image.size()) ? 0 : 1;
}

int Blocks(const std::string& kind, int width, int height, int levels, int faces, uint32_t seed, const char* path)
{
    const TextureFormat format = kind == "dxt1" ? kTexFormatDXT1 : kind == "dxt3" ? kTexFormatDXT3 : kTexFormatDXT5;
    std::vector<uint8_t> bytes(size_t(CalculateMipChainSize(width, height, format, levels)) * size_t(faces));
    std::mt19937 random(seed);
    RandomBytes(random, bytes.data(), bytes.size());
    return WriteFile(path, bytes.data(), bytes.size()) ? 0 : 1;
}

int Decrunch(const char* in, int width, int height, int levels, int faces, const char* path)
{
    std::ifstream file(in, std::ios::binary);
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t size = stream.size();
    TextureFormat format = kTexFormatDXT5Crunched;
    uint8_t* out = DecrunchTextureData(stream.data(), size, format, levels, width, height, faces, kMemTempAlloc);
    if (out == nullptr)
        return 1;
    const bool ok = WriteFile(path, out, size);
    ORVEX_FREE(kMemTempAlloc, out);
    return ok ? 0 : 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: texture-probe dds|photo|blocks|decrunch ... (see the source)\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    auto number = [&](int i) { return int(std::strtol(argv[i], nullptr, 10)); };
    if (command == "dds" && argc == 8)
        return Dds(argv[2], number(3), number(4), uint32_t(number(5)), argv[6], argv[7]);
    if (command == "photo" && argc == 7)
        return Photo(number(2), number(3), std::string(argv[4]) == "high", argv[5], argv[6]);
    if (command == "blocks" && argc == 9)
        return Blocks(argv[2], number(3), number(4), number(5), number(6), uint32_t(number(7)), argv[8]);
    if (command == "decrunch" && argc == 8)
        return Decrunch(argv[2], number(3), number(4), number(5), number(6), argv[7]);
    return Usage();
}
