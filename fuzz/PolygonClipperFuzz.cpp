// Paths of any signed 64-bit points run through the polygon clipper. The
// first byte is the path count (0..7) and the keep-collinear flag (bit 7);
// each path is a byte of flags (bit 0 closed, bit 1 the clip role), a point
// count (0..31) and that many x, y pairs of int64. Four bytes follow: the
// option bits, the operation and the subject and clip fill rules (each taken
// modulo its count). Properties: adding returns, a path holding a coordinate
// of magnitude 2^62 or more is refused, every minimum has a bound, and after
// Reset the minima run from the largest y down with every bound at its
// bottom and between the accepted paths' y limits; Execute returns with the
// lock released, and when every accepted path is closed each result ring has
// at least 3 points, all within the accepted paths' bounding box; pruning
// the result keeps one path per ring, of 0 or at least 3 points, and the
// in-place form equals the two-list form.

#include <algorithm>
#include <limits>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonPruning.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
using namespace orvex;

struct Box
{
    int64_t minX = std::numeric_limits<int64_t>::max();
    int64_t minY = std::numeric_limits<int64_t>::max();
    int64_t maxX = std::numeric_limits<int64_t>::min();
    int64_t maxY = std::numeric_limits<int64_t>::min();

    void Add(const IntPoint& p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    bool Holds(const IntPoint& p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    struct Added
    {
        IntPolygon path;
        PolygonRole role;
        bool closed;
    };
    std::vector<Added> paths;
    for (int p = 0; p < (head & 7); ++p)
    {
        const uint8_t flags = input.Take<uint8_t>();
        const size_t count = input.Take<uint8_t>() % 32;
        Added& added = paths.emplace_back();
        added.path.resize(count);
        added.role = (flags & 2) ? PolygonRole::Clip : PolygonRole::Subject;
        added.closed = (flags & 1) != 0;
        for (IntPoint& point : added.path)
        {
            point.x = input.Take<int64_t>();
            point.y = input.Take<int64_t>();
        }
    }
    const uint8_t options = input.Take<uint8_t>();
    const auto operation = static_cast<ClipOperation>(input.Take<uint8_t>() % 4);
    const auto subjectFill = static_cast<FillRule>(input.Take<uint8_t>() % 4);
    const auto clipFill = static_cast<FillRule>(input.Take<uint8_t>() % 4);

    PolygonClipper clipper(options);
    if (head & 0x80)
        clipper.SetKeepCollinear(true);
    int64_t lowest = std::numeric_limits<int64_t>::max();
    int64_t highest = std::numeric_limits<int64_t>::min();
    Box box;
    bool anyOpen = false;
    for (const Added& added : paths)
    {
        bool tooLarge = false;
        for (const IntPoint& point : added.path)
            for (int64_t v : {point.x, point.y})
                tooLarge = tooLarge || v >= kCoordinateLimit || v <= -kCoordinateLimit;
        const bool accepted = clipper.AddPolygon(added.path, added.role, added.closed);
        FUZZ_CHECK(!(accepted && tooLarge));
        if (!accepted)
            continue;
        anyOpen = anyOpen || !added.closed;
        for (const IntPoint& point : added.path)
        {
            lowest = std::min(lowest, point.y);
            highest = std::max(highest, point.y);
            box.Add(point);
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

    IntPolygons result = {{{1, 2}}};
    const bool succeeded = clipper.Execute(operation, result, subjectFill, clipFill);
    FUZZ_CHECK(!clipper.Executing());
    FUZZ_CHECK(succeeded || result.empty());
    if (!anyOpen)
        for (const IntPolygon& ring : result)
        {
            FUZZ_CHECK(ring.size() >= 3);
            for (const IntPoint& point : ring)
                FUZZ_CHECK(box.Holds(point));
        }

    IntPolygons pruned;
    PrunePolygons(result, pruned, 1.415);
    FUZZ_CHECK(pruned.size() == result.size());
    for (const IntPolygon& path : pruned)
        FUZZ_CHECK(path.empty() || path.size() >= 3);
    PrunePolygons(result, 1.415);
    FUZZ_CHECK(result == pruned);

    clipper.Clear();
    FUZZ_CHECK(clipper.LocalMinima().empty() && !clipper.FullRange());
    return 0;
}

// polygon_clipper: path count and keep-collinear flag, then per path its
// flags (closed, clip role), point count and int64 x, y pairs, then the
// option bits, operation and subject and clip fill rules; see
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
        std::vector<uint8_t> run; // options, operation, subject fill, clip fill
    };
    const int64_t big = int64_t(1) << 40;
    const Path squareA = {1, {0, 0, 10, 0, 10, 10, 0, 10}};
    const Path squareB = {3, {5, 5, 15, 5, 15, 15, 5, 15}};
    const Path outer = {1, {0, 0, 20, 0, 20, 20, 0, 20}};
    const Path inner = {1, {5, 5, 15, 5, 15, 15, 5, 15}};
    const Scene scenes[] = {
        {"two-squares", 2, {squareA, squareB}, {0, 1, 1, 1}},
        {"two-squares-intersection", 2, {squareA, squareB}, {0, 0, 1, 1}},
        {"two-squares-difference", 2, {squareA, squareB}, {0, 2, 1, 1}},
        {"square-in-square-xor", 2, {outer, {3, inner.xy}}, {0, 3, 1, 1}},
        {"nested-even-odd", 2, {outer, inner}, {0, 1, 0, 0}},
        {"bow-tie", 1, {{1, {0, 0, 10, 10, 10, 0, 0, 10}}}, {0, 1, 0, 0}},
        {"figure-eight-split", 1, {{1, {0, 0, 10, 0, 10, 10, 20, 10, 20, 20, 10, 20, 10, 10, 0, 10}}}, {2, 1, 1, 1}},
        {"tile-map", 4,
         {{1, {0, 0, 1, 0, 1, 1, 0, 1}}, {1, {1, 0, 2, 0, 2, 1, 1, 1}}, {1, {0, 1, 1, 1, 1, 2, 0, 2}},
          {1, {2, 1, 3, 1, 3, 2, 2, 2}}},
         {0, 1, 1, 1}},
        {"shared-side-inverted", 2, {squareA, {1, {10, 0, 20, 0, 20, 10, 10, 10}}}, {1, 1, 1, 1}},
        {"collinear-and-spike-kept", 0x81, {{1, {0, 0, 5, 0, 10, 0, 15, 0, 10, 0, 10, 10, 0, 10}}}, {4, 1, 1, 1}},
        {"open-and-flat", 3, {{0, {0, 0, 4, 9}}, {0, {0, 5, 4, 5, 9, 5}}, {1, {0, 5, 4, 5, 9, 5}}}, {0, 1, 1, 1}},
        {"full-range", 2,
         {{1, {-big, -big, big, -big, big, big, -big, big}}, {1, {0, 0, 1, 0, 0, int64_t(1) << 62}}},
         {0, 3, 1, 1}},
        {"full-range-squares", 2,
         {{1, {0, 0, 10 * big, 0, 10 * big, 10 * big, 0, 10 * big}},
          {3, {5 * big, 5 * big, 15 * big, 5 * big, 15 * big, 15 * big, 5 * big, 15 * big}}},
         {0, 2, 2, 3}},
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
        bytes.insert(bytes.end(), scene.run.begin(), scene.run.end());
        FuzzSeed(folder, "polygon_clipper", scene.name, bytes);
    }
}
FUZZ_SEEDS(SeedPolygonClipper)
