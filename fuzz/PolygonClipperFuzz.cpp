// Paths of any signed 64-bit points handed to the clipper's input. The first
// byte is the path count (0..7) and the keep-collinear flag (bit 7); each
// path is a byte of flags (bit 0 closed, bit 1 the clip role), a point count
// (0..31) and that many x, y pairs of int64. Properties: adding returns, a
// path holding a coordinate of magnitude 2^62 or more is refused, every
// minimum has a bound, and after Reset the minima run from the largest y down
// with every bound at its bottom and between the accepted paths' y limits.

#include <algorithm>
#include <limits>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipperBase.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace orvex;
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    PolygonClipperBase clipper;
    clipper.SetKeepCollinear((head & 0x80) != 0);
    int64_t lowest = std::numeric_limits<int64_t>::max();
    int64_t highest = std::numeric_limits<int64_t>::min();
    for (int p = 0; p < (head & 7); ++p)
    {
        const uint8_t flags = input.Take<uint8_t>();
        const size_t count = input.Take<uint8_t>() % 32;
        IntPolygon path(count);
        bool tooLarge = false;
        for (IntPoint& point : path)
        {
            point.x = input.Take<int64_t>();
            point.y = input.Take<int64_t>();
            for (int64_t v : {point.x, point.y})
                tooLarge = tooLarge || v >= kCoordinateLimit || v <= -kCoordinateLimit;
        }
        const bool accepted =
            clipper.AddPolygon(path, (flags & 2) ? PolygonRole::Clip : PolygonRole::Subject, (flags & 1) != 0);
        FUZZ_CHECK(!(accepted && tooLarge));
        if (accepted)
            for (const IntPoint& point : path)
            {
                lowest = std::min(lowest, point.y);
                highest = std::max(highest, point.y);
            }
    }
    clipper.Reset();
    const auto& minima = clipper.LocalMinima();
    for (size_t i = 0; i < minima.size(); ++i)
    {
        const LocalMinimum& m = minima[i];
        FUZZ_CHECK(m.leftBound != nullptr || m.rightBound != nullptr);
        FUZZ_CHECK(i == 0 || minima[i - 1].y >= m.y);
        FUZZ_CHECK(m.y >= lowest && m.y <= highest);
        for (const ClipEdge* bound : {m.leftBound, m.rightBound})
            if (bound != nullptr)
                FUZZ_CHECK(bound->current == bound->bottom && bound->bottom.y >= bound->top.y);
    }
    clipper.Clear();
    FUZZ_CHECK(clipper.LocalMinima().empty() && !clipper.FullRange());
    return 0;
}

// polygon_clipper: path count and keep-collinear flag, then per path its
// flags (closed, clip role), point count and int64 x, y pairs; see
// PolygonClipperFuzz.cpp.
void SeedPolygonClipper(const std::filesystem::path& folder)
{
    struct Path
    {
        uint8_t flags;
        std::vector<int64_t> xy;
    };
    struct Scene
    {
        const char* name;
        uint8_t head;
        std::vector<Path> paths;
    };
    const int64_t big = int64_t(1) << 40;
    const Scene scenes[] = {
        {"two-squares", 2, {{1, {0, 0, 10, 0, 10, 10, 0, 10}}, {3, {5, 5, 15, 5, 15, 15, 5, 15}}}},
        {"bow-tie", 1, {{1, {0, 0, 10, 10, 10, 0, 0, 10}}}},
        {"tile-map",
         4,
         {{1, {0, 0, 1, 0, 1, 1, 0, 1}},
          {1, {1, 0, 2, 0, 2, 1, 1, 1}},
          {1, {0, 1, 1, 1, 1, 2, 0, 2}},
          {1, {2, 1, 3, 1, 3, 2, 2, 2}}}},
        {"collinear-and-spike-kept", 0x81, {{1, {0, 0, 5, 0, 10, 0, 15, 0, 10, 0, 10, 10, 0, 10}}}},
        {"open-and-flat", 3, {{0, {0, 0, 4, 9}}, {0, {0, 5, 4, 5, 9, 5}}, {1, {0, 5, 4, 5, 9, 5}}}},
        {"full-range", 2, {{1, {-big, -big, big, -big, big, big, -big, big}}, {1, {0, 0, 1, 0, 0, int64_t(1) << 62}}}},
    };
    for (const Scene& scene : scenes)
    {
        std::vector<uint8_t> bytes = {scene.head};
        for (const Path& path : scene.paths)
        {
            bytes.push_back(path.flags);
            bytes.push_back(uint8_t(path.xy.size() / 2));
            FuzzAppendValues(bytes, path.xy);
        }
        FuzzSeed(folder, "polygon_clipper", scene.name, bytes);
    }
}
FUZZ_SEEDS(SeedPolygonClipper)
