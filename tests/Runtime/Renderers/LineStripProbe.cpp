// line-strip-probe: the ribbon builder's vertices for lines read from
// standard input, for the check run from outside (line_strip_check.py).
// Each input line is one ribbon:
//   <name> <alignment> <corners> <caps> <textureMode> <loop> <startWidth>
//   <endWidth> <widthMultiplier> <gradientMode> <r0> <g0> <b0> <a0> <r1> <g1>
//   <b1> <a1> <pointCount> <x y z>...
// (a width curve of keys (0, startWidth) and (1, endWidth) with flat slopes
// when they differ, else one key; a gradient of the two colours at 0 and 1).
// For each it prints "line <name> <count>", then one line per vertex:
// "<x> <y> <z> <r> <g> <b> <a> <u> <v>" (floats with 9 digits). The input
// and output matrices are the identity. Exit status 0 on success.

#include <cstdio>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"

int main()
{
    char name[64];
    int alignment, corners, caps, textureMode, loop, gradientMode, count;
    float startWidth, endWidth, multiplier;
    float c[8];
    while (std::scanf("%63s %d %d %d %d %d %f %f %f %d %f %f %f %f %f %f %f %f %d", name, &alignment, &corners, &caps,
                      &textureMode, &loop, &startWidth, &endWidth, &multiplier, &gradientMode, &c[0], &c[1], &c[2],
                      &c[3], &c[4], &c[5], &c[6], &c[7], &count) == 19)
    {
        std::vector<Vector3f> points(size_t(count > 0 ? count : 0));
        for (Vector3f& p : points)
            if (std::scanf("%f %f %f", &p.x, &p.y, &p.z) != 3)
                return 1;
        LineParameters* params = ORVEX_NEW(LineParameters, kMemTempAlloc, kMemTempAlloc);
        params->alignment = alignment;
        params->numCornerVertices = corners;
        params->numCapVertices = caps;
        params->textureMode = textureMode;
        params->widthMultiplier = multiplier;
        params->widthCurve.m_Curve.clear();
        params->widthCurve.AddKey(Keyframe(0.0f, startWidth, 0.0f, 0.0f));
        if (endWidth != startWidth)
            params->widthCurve.AddKey(Keyframe(1.0f, endWidth, 0.0f, 0.0f));
        const GradientColorKey colors[2] = {{ColorRGBAf(c[0], c[1], c[2], 1.0f), 0.0f},
                                            {ColorRGBAf(c[4], c[5], c[6], 1.0f), 1.0f}};
        const GradientAlphaKey alphas[2] = {{c[3], 0.0f}, {c[7], 1.0f}};
        params->colorGradient.SetKeys(colors, 2, alphas, 2);
        params->colorGradient.m_Mode = gradientMode;

        const int32_t n = count + (loop != 0 ? 1 : 0);
        const int64_t vertexCount = ComputeLineVertexCount(n, corners, caps, loop != 0);
        std::vector<LineVertex> out(static_cast<size_t>(vertexCount));
        LineStripInput input;
        input.output = out.data();
        input.parameters = params;
        input.points = points.data();
        input.pointCount = n;
        input.loop = loop != 0;
        BuildLineStrip(input);
        std::printf("line %s %lld\n", name, static_cast<long long>(vertexCount));
        for (const LineVertex& v : out)
            std::printf("%.9g %.9g %.9g %u %u %u %u %.9g %.9g\n", v.position.x, v.position.y, v.position.z,
                        unsigned(v.color.r), unsigned(v.color.g), unsigned(v.color.b), unsigned(v.color.a), v.u, v.v);
        LineParameters::Release(params);
    }
    return 0;
}
