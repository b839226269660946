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
