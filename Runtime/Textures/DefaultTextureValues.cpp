/*
 * Keeps one replaceable fallback value per texture dimension in a static table. Get returns a
 * reference into that table, so a later Set shows through references already held.
 */
#include "Runtime/Textures/DefaultTextureValues.h"

namespace
{
constexpr int32_t kFirstDimension = 2;
constexpr int32_t kLastDimension = 6;

DefaultTextureValue g_Values[kLastDimension - kFirstDimension + 1] = {
    {0, 2, 1.0f, 1.0f}, {0, 3, 1.0f, 1.0f}, {0, 4, 1.0f, 1.0f}, {0, 5, 1.0f, 1.0f}, {0, 6, 1.0f, 1.0f},
};
} // namespace

const DefaultTextureValue& DefaultTextureValues::Get(int32_t dimension)
{
    if (dimension < kFirstDimension || dimension > kLastDimension)
        dimension = kFirstDimension;
    return g_Values[dimension - kFirstDimension];
}

void DefaultTextureValues::Set(int32_t dimension, const DefaultTextureValue& value)
{
    if (dimension < kFirstDimension || dimension > kLastDimension)
        return;
    DefaultTextureValue& slot = g_Values[dimension - kFirstDimension];
    slot = value;
    // The slot's own code replaces whatever dimension the caller's value carried, so index and
    // field stay in step.
    slot.dimension = dimension;
}
