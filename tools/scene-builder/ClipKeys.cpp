#include "tools/scene-builder/AnimationAssets.h"

// The clip keys' helpers, apart from the asset writer: the description's
// reader fills the slopes a description leaves out with them, and builds
// without the animation library.

uint32_t ClipCurveComponents(ClipCurveKind kind)
{
    return kind == ClipCurveKind::kFloat ? 1u : 3u;
}

void MakeLinearSlopes(ClipCurveDefinition& curve)
{
    const size_t count = curve.keys.size();
    const uint32_t components = ClipCurveComponents(curve.kind);
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < components; ++c)
        {
            auto slope = [&](size_t a)
            {
                const ClipKey& left = curve.keys[a];
                const ClipKey& right = curve.keys[a + 1];
                return (right.value[c] - left.value[c]) / (right.time - left.time);
            };
            ClipKey& key = curve.keys[i];
            if (count == 1)
                key.inSlope[c] = key.outSlope[c] = 0.0f;
            else
            {
                key.inSlope[c] = slope(i == 0 ? 0 : i - 1);
                key.outSlope[c] = slope(i + 1 == count ? i - 1 : i);
            }
        }
}
