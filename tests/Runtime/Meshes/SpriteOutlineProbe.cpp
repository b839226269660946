// sprite-outline-probe: the outlines the engine traces from a block of pixels
// and their tessellation, for a check from outside (sprite_outline_check.py).
//   sprite-outline-probe <pixels> <width> <height> <detail>: <pixels> holds
//     width × height RGBA bytes, rows from the bottom. Prints one line per
//     outline, "outer" or "hole" followed by its points (x y pairs), then
//     one line per triangle, "triangle" and its three corners.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Meshes/TessellatorHooks.h"
#include "tests/Support/Tess2Hooks.h"

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: sprite-outline-probe <pixels> <width> <height> <detail>\n");
        return 2;
    }
    InitializeCore();
    SetTessellatorHooks(&kTess2Hooks);
    const int32_t width = std::atoi(argv[2]);
    const int32_t height = std::atoi(argv[3]);
    const float detail = float(std::atof(argv[4]));
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (width <= 0 || height <= 0 || bytes.size() != size_t(width) * size_t(height) * 4)
    {
        std::fprintf(stderr, "sprite-outline-probe: %s does not hold %d x %d pixels\n", argv[1], width, height);
        return 3;
    }
    SpriteOutlineGenerator generator;
    generator.GenerateSpriteOutline(reinterpret_cast<const uint8_t*>(bytes.data()), width, height, detail, 0, true, 1,
                                    1.0f, true);
    for (uint32_t i = 0; i < generator.GetOutlines().size(); ++i)
    {
        const SpriteOutline& outline = generator.GetOutlines()[i];
        std::printf("%s", outline.kind == SpriteOutline::kOuter ? "outer" : "hole");
        for (const Vector2f& p : generator.GetOutlinePoints(i))
            std::printf(" %.6g %.6g", p.x, p.y);
        std::printf("\n");
    }
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.TessellateSpriteOutline(vertices, indices, true);
    for (uint32_t t = 0; t + 2 < indices.size(); t += 3)
    {
        std::printf("triangle");
        for (uint32_t k = 0; k < 3; ++k)
            std::printf(" %.6g %.6g", vertices[indices[t + k]].x, vertices[indices[t + k]].y);
        std::printf("\n");
    }
    return 0;
}
