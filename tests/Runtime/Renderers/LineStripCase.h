#pragma once

// One ribbon of the outside line checks (line_strip_check.py,
// line_raster_check.py), read from standard input as one line:
//   <name> <alignment> <corners> <caps> <textureMode> <loop> <startWidth>
//   <endWidth> <widthMultiplier> <gradientMode> <r0> <g0> <b0> <a0> <r1> <g1>
//   <b1> <a1> <pointCount> <x y z>...
// The parameters get a width curve of keys (0, startWidth) and (1, endWidth)
// with flat slopes when they differ, else one key, and a gradient of the two
// colours at 0 and 1.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"

struct LineStripCase
{
    char name[64] = {};
    bool loop = false;
    std::vector<Vector3f> points;
    LineParameters* params = ORVEX_NEW(LineParameters, kMemTempAlloc, kMemTempAlloc);

    LineStripCase() = default;
    LineStripCase(const LineStripCase&) = delete;
    LineStripCase& operator=(const LineStripCase&) = delete;
    ~LineStripCase() { LineParameters::Release(params); }

    // The builder's point count: the stored points, plus one for a loop.
    int32_t PointCount() const { return int32_t(points.size()) + (loop ? 1 : 0); }
    int64_t VertexCount() const
    {
        return ComputeLineVertexCount(PointCount(), params->numCornerVertices, params->numCapVertices, loop);
    }
    // The builder's input with identity matrices, writing at `output`.
    LineStripInput Input(LineVertex* output) const
    {
        LineStripInput input;
        input.output = output;
        input.parameters = params;
        input.points = points.data();
        input.pointCount = PointCount();
        input.loop = loop;
        return input;
    }

    // The next case of `file`; false at its end or on a malformed line.
    bool Read(FILE* file)
    {
        int alignment, corners, caps, textureMode, loopFlag, gradientMode, count;
        float startWidth, endWidth, multiplier;
        float c[8];
        if (std::fscanf(file, "%63s %d %d %d %d %d %f %f %f %d %f %f %f %f %f %f %f %f %d", name, &alignment, &corners,
                        &caps, &textureMode, &loopFlag, &startWidth, &endWidth, &multiplier, &gradientMode, &c[0],
                        &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &count) != 19)
            return false;
        points.assign(size_t(count > 0 ? count : 0), Vector3f());
        for (Vector3f& p : points)
            if (std::fscanf(file, "%f %f %f", &p.x, &p.y, &p.z) != 3)
                return false;
        loop = loopFlag != 0;
        params->Reset();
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
        return true;
    }
};

// One vertex as the checks read it: "<x> <y> <z> <r> <g> <b> <a> <u> <v>"
// (floats with 9 digits).
inline void PrintLineVertex(FILE* file, const LineVertex& v)
{
    std::fprintf(file, "%.9g %.9g %.9g %u %u %u %u %.9g %.9g\n", v.position.x, v.position.y, v.position.z,
                 unsigned(v.color.r), unsigned(v.color.g), unsigned(v.color.b), unsigned(v.color.a), v.u, v.v);
}
