#pragma once

// One entry of a camera's opaque or transparent list: a (render node,
// material) pair of the node queue with the data the passes sort it by. The
// lists are filled once per render by RenderLoop::SplitRenderObjects
// (RenderLoop.h) and only read afterwards.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

class Shader;
struct RenderLoopContext;

struct RenderObjectData
{
    // The replacement shader when the camera renders with one, else the
    // material's shader (null when the material has none).
    Shader* shader = nullptr;
    // Bits 20..31 the low 12 bits of the material's owner id, bits 0..19 the
    // low 20 bits of the node's property-block hash.
    uint32_t materialKey = 0;
    int32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    int16_t subsetIndex = 0;
    int16_t subshaderIndex = -1;
    int16_t materialIndex = 0;
    // Larger is nearer the camera.
    float sortDistance = 0.0f;
    // View-space depth of the bounds centre, positive in front.
    float cameraDepth = 0.0f;
    uint32_t geometryKey = 0;
    uint32_t sortingKey = 0;
    uint32_t sortingGroupWord = 0;
};

// Queues up to this value are opaque, above it transparent.
inline constexpr int32_t kRenderQueueOpaqueLast = 2500;

// The transparency sort value of a point (by the context's sort mode) and
// its view depth.
void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& centre, float sortingFudge,
                           float& sortDistance, float& viewDepth);
