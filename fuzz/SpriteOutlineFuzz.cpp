// Sprite outlines traced from a block of RGBA pixels and their
// triangulation through the tessellator the shell installs (over
// Kits/Tess2). The first bytes pick the block's width and height (1..64
// each), the detail (the last value picks one from the traced area), the
// alpha tolerance, hole detection, simplification and rounding, the extrude
// distance (0..3) and the outset (0..2); the rest are the pixels (missing
// ones transparent). Properties: every point of a simplified outer outline
// lies inside the block (the clipping), of an outline not simplified at most
// the outset outside it, of a simplified hole is finite; a triangulation's
// indices come in threes and name its own vertices, which are finite.

#include <cmath>
#include <vector>

#include "Platform/Windows/ShellStartupSteps.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "fuzz/FuzzSupport.h"

namespace
{
void Setup()
{
    FuzzInitialize();
    InstallKitTessellator();
}

// Inside the block grown by `margin`.
bool InBlock(float x, float y, int32_t width, int32_t height, float margin)
{
    const float slack = margin + 1e-3f;
    return x >= -slack && y >= -slack && x <= float(width) + slack && y <= float(height) + slack;
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t width = input.Take<uint8_t>() % 64 + 1;
    const int32_t height = input.Take<uint8_t>() % 64 + 1;
    const uint8_t detailByte = input.Take<uint8_t>();
    const float detail = detailByte == 255 ? -1.0f : float(detailByte) / 254.0f;
    const uint8_t tolerance = input.Take<uint8_t>();
    const uint8_t flags = input.Take<uint8_t>();
    const int32_t extrude = input.Take<uint8_t>() % 4;
    const float outset = float(input.Take<uint8_t>()) / 127.5f;
    std::vector<uint8_t> pixels = input.TakeRest();
    pixels.resize(size_t(width) * size_t(height) * 4, 0);

    SpriteOutlineGenerator generator;
    generator.GenerateSpriteOutline(pixels.data(), width, height, detail, tolerance, (flags & 1) != 0, extrude, outset,
                                    (flags & 2) != 0);
    // Simplified outer outlines are clipped to the block; the others may
    // stand out by the outset (and the rounding to whole pixels).
    const float pushed = outset + 0.5f;
    // A simplified hole's corner removals push its neighbours out along
    // their normals by an unbounded extension, and holes are not clipped:
    // their points are only finite.
    const bool simplified = (flags & 2) != 0;
    for (const SpriteOutline& outline : generator.GetOutlines())
        for (const OutlinePoint& point : outline.points)
        {
            if (simplified && outline.kind == SpriteOutline::kHole)
                FUZZ_CHECK(std::isfinite(point.x) && std::isfinite(point.y));
            else
                FUZZ_CHECK(InBlock(point.x, point.y, width, height, simplified ? 0.0f : pushed));
        }

    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    generator.TessellateSpriteOutline(vertices, indices, (flags & 4) != 0);
    FUZZ_CHECK(indices.size() % 3 == 0);
    for (uint16_t index : indices)
        FUZZ_CHECK(index < vertices.size());
    for (const Vector2f& vertex : vertices)
        FUZZ_CHECK(std::isfinite(vertex.x) && std::isfinite(vertex.y));
    return 0;
}
