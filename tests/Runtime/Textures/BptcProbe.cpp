// Checks the BC7 and BC6H decoders and the RGB9E5 packing against Mesa's
// llvmpipe, an independent implementation of the same formats: random blocks
// are uploaded as compressed textures and read back decoded, and the RGB9E5
// example colours are stored into a shared-exponent texture and read back as
// packed words (headless, Support/HeadlessGl.h). Exit code 0 when every
// texel and word matches exactly.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Support/HeadlessGl.h"

namespace
{

// Uploads `blocks` as a compressed texture of the given side and reads it
// back decoded into `out`.
bool UploadAndRead(const HeadlessGl& gl, GLenum compressed, int side, const std::vector<uint8_t>& blocks, GLenum format,
                   GLenum type, void* out)
{
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, compressed, side, side, 0, static_cast<GLsizei>(blocks.size()),
                            blocks.data());
    gl.GetTexImage(GL_TEXTURE_2D, 0, format, type, out);
    const GLenum error = gl.GetError();
    gl.DeleteTextures(1, &texture);
    if (error != GL_NO_ERROR)
        std::fprintf(stderr, "GL error 0x%04X\n", error);
    return error == GL_NO_ERROR;
}

bool IsReservedBC6H(uint8_t firstByte)
{
    const int mode = firstByte & 0x1F;
    return (firstByte & 2) != 0 && (mode == 19 || mode == 23 || mode == 27 || mode == 31);
}

// Random blocks with reserved modes left out.
std::vector<uint8_t> RandomBlocks(std::mt19937& random, int count, bool bc6h)
{
    std::vector<uint8_t> blocks(size_t(count) * 16);
    for (int b = 0; b < count; ++b)
    {
        uint8_t* block = &blocks[size_t(b) * 16];
        do
        {
            for (int i = 0; i < 16; ++i)
                block[i] = static_cast<uint8_t>(random());
        } while (bc6h ? IsReservedBC6H(block[0]) : block[0] == 0);
    }
    return blocks;
}

// Texel-by-texel comparison of two images of `side` x `side` texels of
// `texelBytes` bytes; prints the first few differences.
int Compare(const char* what, const uint8_t* ours, const uint8_t* theirs, int side, int texelBytes,
            const std::vector<uint8_t>& blocks)
{
    int mismatches = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const size_t offset = (size_t(y) * side + x) * texelBytes;
            if (std::memcmp(ours + offset, theirs + offset, size_t(texelBytes)) == 0)
                continue;
            if (++mismatches <= 5)
            {
                const size_t block = size_t(y / 4) * (side / 4) + x / 4;
                std::fprintf(stderr, "%s: texel (%d, %d) of block", what, x, y);
                for (int i = 0; i < 16; ++i)
                    std::fprintf(stderr, " %02X", blocks[block * 16 + i]);
                std::fprintf(stderr, ":\n  ours  ");
                for (int i = 0; i < texelBytes; ++i)
                    std::fprintf(stderr, " %02X", ours[offset + i]);
                std::fprintf(stderr, "\n  GL    ");
                for (int i = 0; i < texelBytes; ++i)
                    std::fprintf(stderr, " %02X", theirs[offset + i]);
                std::fprintf(stderr, "\n");
            }
        }
    std::printf("%s: %d mismatching texels of %d\n", what, mismatches, side * side);
    return mismatches;
}
} // namespace

int main()
{
    HeadlessGl gl;
    if (!gl.Create())
        return 2;
    std::printf("GL renderer: %s, %s\n", reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)),
                reinterpret_cast<const char*>(gl.GetString(GL_VERSION)));

    // 10,000 blocks of each format: a 400 x 400 image.
    constexpr int kSide = 400;
    constexpr int kBlocks = (kSide / 4) * (kSide / 4);
    std::mt19937 random(20261216);
    int failures = 0;

    const std::vector<uint8_t> bc7 = RandomBlocks(random, kBlocks, false);
    std::vector<uint8_t> ours(size_t(kSide) * kSide * 8), theirs(size_t(kSide) * kSide * 8);
    if (!UploadAndRead(gl, GL_COMPRESSED_RGBA_BPTC_UNORM, kSide, bc7, GL_RGBA, GL_UNSIGNED_BYTE, theirs.data()) ||
        !DecompressNativeTextureFormat(kTexFormatBC7, kTexFormatRGBA32, kSide, kSide, bc7.data(), kSide, kSide,
                                       ours.data()))
        return 2;
    failures += Compare("BC7 -> RGBA32", ours.data(), theirs.data(), kSide, 4, bc7);

    const std::vector<uint8_t> bc6h = RandomBlocks(random, kBlocks, true);
    if (!UploadAndRead(gl, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, kSide, bc6h, GL_RGBA, GL_HALF_FLOAT, theirs.data()) ||
        !DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAHalf, kSide, kSide, bc6h.data(), kSide, kSide,
                                       ours.data()))
        return 2;
    failures += Compare("BC6H -> RGBAHalf", ours.data(), theirs.data(), kSide, 8, bc6h);

    // The shared-exponent examples, stored by GL from floats.
    const float colours[6][3] = {{0, 0, 0},      {1, 1, 1}, {1, 0.5f, 0.25f}, {65408, 65408, 65408},
                                 {1.999f, 0, 0}, {-1, 2, 0}};
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB9_E5, 6, 1, 0, GL_RGB, GL_FLOAT, colours);
    uint32_t words[6] = {};
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, words);
    if (gl.GetError() != GL_NO_ERROR)
        return 2;
    gl.DeleteTextures(1, &texture);
    for (int i = 0; i < 6; ++i)
    {
        const uint32_t packed = PackRGB9E5(colours[i][0], colours[i][1], colours[i][2]);
        std::printf("RGB9E5 (%g, %g, %g): ours 0x%08X, GL 0x%08X\n", double(colours[i][0]), double(colours[i][1]),
                    double(colours[i][2]), packed, words[i]);
        failures += packed != words[i] ? 1 : 0;
    }
    std::printf(failures == 0 ? "all match\n" : "%d mismatches\n", failures);
    return failures == 0 ? 0 : 1;
}
