// Sprite outlines compared with a recorded set: a fixed list of sprites
// (random sizes, shapes and settings from a fixed seed, then the cases where
// contours touch or nearly touch) each reduced to one hash of everything the
// generator gives (every outline's kind, block size, area, bounds, every
// field of its points and reference points, its collinear-free points, the
// bounds of all, and the tessellation rounded and not). The recorded hashes
// are sprite_outline_golden.txt beside this file; with ORVEX_WRITE_GOLDEN set
// the test writes the file anew instead of comparing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "tests/Support/Tess2Hooks.h"

// Named, as the test suites build as one unit per few files.
namespace sprite_outline_golden
{
struct GoldenSprite
{
    int32_t width = 1, height = 1;
    std::vector<uint8_t> pixels;
    float detail = 0.0f;
    uint8_t tolerance = 0;
    bool holes = true;
    int32_t extrude = 0;
    float outset = 0.0f;
    bool simplify = true;
};

class Fnv
{
public:
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            m_Hash = (m_Hash ^ bytes[i]) * 0x100000001B3ull;
    }
    template<typename T>
    void Value(T value)
    {
        Bytes(&value, sizeof(value));
    }
    uint64_t Get() const { return m_Hash; }

private:
    uint64_t m_Hash = 0xCBF29CE484222325ull;
};

void HashPoints(Fnv& fnv, const dynamic_array<OutlinePoint>& points)
{
    fnv.Value(points.size());
    for (const OutlinePoint& p : points)
    {
        fnv.Value(p.x);
        fnv.Value(p.y);
        fnv.Value(p.normalX);
        fnv.Value(p.normalY);
        fnv.Value(p.side);
        fnv.Value(p.error);
        fnv.Value(p.cost);
        fnv.Value(p.t);
    }
}

uint64_t HashOf(const GoldenSprite& s)
{
    SpriteOutlineGenerator generator;
    generator.GenerateSpriteOutline(s.pixels.data(), s.width, s.height, s.detail, s.tolerance, s.holes, s.extrude,
                                    s.outset, s.simplify);
    Fnv fnv;
    const dynamic_array<SpriteOutline>& outlines = generator.GetOutlines();
    fnv.Value(outlines.size());
    for (uint32_t i = 0; i < outlines.size(); ++i)
    {
        const SpriteOutline& o = outlines[i];
        fnv.Value(int32_t(o.kind));
        fnv.Value(o.width);
        fnv.Value(o.height);
        fnv.Value(o.area);
        fnv.Value(o.minX);
        fnv.Value(o.minY);
        fnv.Value(o.maxX);
        fnv.Value(o.maxY);
        HashPoints(fnv, o.points);
        HashPoints(fnv, o.reference);
        const dynamic_array<Vector2f> plain = generator.GetOutlinePoints(i);
        fnv.Value(plain.size());
        for (const Vector2f& p : plain)
        {
            fnv.Value(p.x);
            fnv.Value(p.y);
        }
    }
    Rectf bounds;
    fnv.Value(generator.GetBounds(bounds));
    fnv.Value(bounds.x);
    fnv.Value(bounds.y);
    fnv.Value(bounds.width);
    fnv.Value(bounds.height);
    for (bool round : {false, true})
    {
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        generator.TessellateSpriteOutline(vertices, indices, round);
        fnv.Value(vertices.size());
        for (const Vector2f& v : vertices)
        {
            fnv.Value(v.x);
            fnv.Value(v.y);
        }
        fnv.Value(indices.size());
        fnv.Bytes(indices.data(), indices.size() * sizeof(uint16_t));
    }
    return fnv.Get();
}

void SetAlpha(GoldenSprite& s, int32_t x, int32_t y, uint8_t alpha)
{
    if (x >= 0 && y >= 0 && x < s.width && y < s.height)
        s.pixels[(size_t(y) * s.width + x) * 4 + 3] = alpha;
}

GoldenSprite Blank(int32_t w, int32_t h)
{
    GoldenSprite s;
    s.width = w;
    s.height = h;
    s.pixels.assign(size_t(w) * size_t(h) * 4, 0);
    return s;
}

// Discs, boxes and rings of random alpha above the tolerance over a noisy
// background; the settings drawn over their whole ranges (detail −1 picks
// one from the area).
GoldenSprite RandomSprite(std::mt19937& rng)
{
    auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const int32_t wide = uniform(0, 5) == 0 ? 200 : 80;
    // The draws are sequenced one statement each (the recorded sprites drew
    // the later argument first): a compiler may evaluate a call's arguments
    // in any order.
    const int32_t height = uniform(1, 80);
    const int32_t width = uniform(1, wide);
    GoldenSprite s = Blank(width, height);
    s.tolerance = uint8_t(uniform(0, 3) == 0 ? uniform(0, 254) : 0);
    const int32_t shapes = uniform(1, 6);
    for (int32_t k = 0; k < shapes; ++k)
    {
        const float cx = real(0.0f, float(s.width)), cy = real(0.0f, float(s.height));
        const float r = real(0.5f, 0.5f * float(std::max(s.width, s.height)));
        const float inner = uniform(0, 2) == 0 ? r * real(0.2f, 0.8f) : -1.0f;
        const bool box = uniform(0, 1) == 1;
        const uint8_t alpha = uint8_t(uniform(s.tolerance + 1, 255));
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
            {
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                const float d = box ? std::max(std::abs(dx), std::abs(dy)) : std::sqrt(dx * dx + dy * dy);
                if (d < r && d >= inner)
                    SetAlpha(s, x, y, alpha);
            }
    }
    const int32_t noise = uniform(0, 3) == 0 ? uniform(0, s.width * s.height / 4) : 0;
    for (int32_t k = 0; k < noise; ++k)
    {
        const uint8_t alpha = uint8_t(uniform(0, 255));
        const int32_t y = uniform(0, s.height - 1);
        const int32_t x = uniform(0, s.width - 1);
        SetAlpha(s, x, y, alpha);
    }
    s.detail = uniform(0, 4) == 0 ? -1.0f : real(0.0f, 1.0f);
    s.holes = uniform(0, 3) != 0;
    s.extrude = uniform(0, 3);
    s.outset = uniform(0, 2) == 0 ? 0.0f : real(0.0f, 2.0f);
    s.simplify = uniform(0, 4) != 0;
    return s;
}

// Contours that touch at a corner, run a cell apart, or close on a single
// cell: checkerboards, diagonal chains, combs with one-cell gaps and one
// pixel alone, without growth or outset so that their points meet.
std::vector<GoldenSprite> NearCoincidentSprites()
{
    std::vector<GoldenSprite> sprites;
    auto add = [&](GoldenSprite s)
    {
        for (int32_t extrude : {0, 1})
            for (float outset : {0.0f, 0.5f})
                for (bool simplify : {false, true})
                {
                    s.extrude = extrude;
                    s.outset = outset;
                    s.simplify = simplify;
                    s.detail = simplify ? 0.5f : 1.0f;
                    sprites.push_back(s);
                }
    };
    for (int32_t size : {2, 5, 8, 65})
    {
        GoldenSprite s = Blank(size, size);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                if ((x + y) % 2 == 0)
                    SetAlpha(s, x, y, 255);
        add(s);
    }
    {
        GoldenSprite s = Blank(12, 12);
        for (int32_t k = 0; k < 12; ++k)
            SetAlpha(s, k, k, 255);
        for (int32_t k = 0; k < 12; k += 2)
            SetAlpha(s, 11 - k, k, 255);
        add(s);
    }
    {
        GoldenSprite s = Blank(16, 9);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 16; ++x)
                if (y == 0 || x % 2 == 0)
                    SetAlpha(s, x, y, 255);
        add(s);
    }
    {
        // A ring whose hole is one cell, and a ring broken by a diagonal.
        GoldenSprite s = Blank(9, 5);
        for (int32_t y = 1; y < 4; ++y)
            for (int32_t x = 1; x < 4; ++x)
                if (x != 2 || y != 2)
                    SetAlpha(s, x, y, 255);
        for (int32_t y = 1; y < 4; ++y)
            for (int32_t x = 5; x < 8; ++x)
                if ((x != 6 || y != 2) && (x != 7 || y != 3))
                    SetAlpha(s, x, y, 255);
        add(s);
    }
    {
        GoldenSprite s = Blank(1, 1);
        SetAlpha(s, 0, 0, 255);
        add(s);
    }
    return sprites;
}

std::vector<GoldenSprite> GoldenSprites()
{
    std::mt19937 rng(20261219u);
    std::vector<GoldenSprite> sprites;
    for (int32_t k = 0; k < 160; ++k)
        sprites.push_back(RandomSprite(rng));
    for (GoldenSprite& s : NearCoincidentSprites())
        sprites.push_back(std::move(s));
    return sprites;
}
} // namespace sprite_outline_golden

using namespace sprite_outline_golden;

TEST(SpriteOutlineGolden, EverySpriteGivesItsRecordedOutlinesAndMesh)
{
    SetTessellatorHooks(&kTess2Hooks);
    const std::vector<GoldenSprite> sprites = GoldenSprites();
    std::vector<uint64_t> hashes;
    for (const GoldenSprite& s : sprites)
        hashes.push_back(HashOf(s));
    SetTessellatorHooks(nullptr);

    const std::string path = ORVEX_SPRITE_OUTLINE_GOLDEN;
    if (std::getenv("ORVEX_WRITE_GOLDEN"))
    {
        std::ofstream out(path);
        for (uint64_t h : hashes)
            out << std::hex << h << "\n";
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::vector<uint64_t> recorded;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            recorded.push_back(std::stoull(line, nullptr, 16));
    ASSERT_EQ(recorded.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        EXPECT_EQ(hashes[i], recorded[i])
            << "sprite " << i << " (" << sprites[i].width << " x " << sprites[i].height << ")";
}
