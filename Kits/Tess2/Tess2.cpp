#include "Kits/Tess2/Tess2.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace
{
// One vertex handed to the tessellator: its coordinates (which it reads
// through the pointer until the polygon ends) and its output index.
struct TessVertex
{
    GLdouble coords[3];
    int32_t index;
};

#ifndef CALLBACK
#define CALLBACK
#endif
using TessCallback = void(CALLBACK*)();
} // namespace

struct Tess2Tessellator
{
    GLUtesselator* glu = nullptr;
    // Every contour's x, y pairs one after another; contourEnds holds where
    // each ends (in floats).
    std::vector<float> contourPoints;
    std::vector<size_t> contourEnds;
    // Stable addresses: the tessellator keeps pointers to both until the
    // polygon ends. The inputs are all made before it begins (and never
    // grow after), the combined points while it runs.
    std::vector<TessVertex> inputs;
    std::deque<TessVertex> combined;
    std::vector<float> vertices;
    std::vector<int32_t> elements;
    GLenum primitive = 0;
    bool failed = false;
};

namespace
{
void CALLBACK OnBegin(GLenum type, void* user)
{
    static_cast<Tess2Tessellator*>(user)->primitive = type;
}

// Present only so that the tessellator emits independent triangles (no fans
// or strips); the flags themselves are not needed.
void CALLBACK OnEdgeFlag(GLboolean, void*) {}

void CALLBACK OnVertex(void* vertexData, void* user)
{
    Tess2Tessellator& tess = *static_cast<Tess2Tessellator*>(user);
    if (tess.primitive != GL_TRIANGLES)
    {
        tess.failed = true;
        return;
    }
    tess.elements.push_back(static_cast<TessVertex*>(vertexData)->index);
}

void CALLBACK OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** outData, void* user)
{
    Tess2Tessellator& tess = *static_cast<Tess2Tessellator*>(user);
    TessVertex& vertex = tess.combined.emplace_back();
    vertex.coords[0] = coords[0];
    vertex.coords[1] = coords[1];
    vertex.coords[2] = 0.0;
    vertex.index = int32_t(tess.inputs.size() + tess.combined.size() - 1);
    *outData = &vertex;
}

void CALLBACK OnError(GLenum, void* user)
{
    static_cast<Tess2Tessellator*>(user)->failed = true;
}
} // namespace

Tess2Tessellator* Tess2Create()
{
    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return nullptr;
    Tess2Tessellator* tess = new Tess2Tessellator;
    tess->glu = glu;
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(glu, 0.0, 0.0, 1.0);
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&OnBegin));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&OnEdgeFlag));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&OnVertex));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&OnCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&OnError));
    return tess;
}

void Tess2Delete(Tess2Tessellator* tess)
{
    if (tess == nullptr)
        return;
    gluDeleteTess(tess->glu);
    delete tess;
}

void Tess2AddContour(Tess2Tessellator* tess, const float* xy, int32_t count)
{
    if (tess == nullptr || xy == nullptr || count <= 0)
        return;
    tess->contourPoints.insert(tess->contourPoints.end(), xy, xy + size_t(count) * 2);
    tess->contourEnds.push_back(tess->contourPoints.size());
}

bool Tess2Tessellate(Tess2Tessellator* tess)
{
    if (tess == nullptr)
        return false;
    tess->inputs.clear();
    tess->combined.clear();
    tess->vertices.clear();
    tess->elements.clear();
    tess->failed = false;
    const std::vector<float>& points = tess->contourPoints;
    tess->inputs.reserve(points.size() / 2);
    for (size_t i = 0; i + 1 < points.size(); i += 2)
    {
        TessVertex& vertex = tess->inputs.emplace_back();
        vertex.coords[0] = points[i];
        vertex.coords[1] = points[i + 1];
        vertex.coords[2] = 0.0;
        vertex.index = int32_t(tess->inputs.size() - 1);
    }
    // Most polygons come out as about one triangle per input point.
    tess->elements.reserve(tess->inputs.size() * 3 + 6);

    gluTessBeginPolygon(tess->glu, tess);
    size_t next = 0;
    for (const size_t end : tess->contourEnds)
    {
        gluTessBeginContour(tess->glu);
        for (; next < end / 2; ++next)
            gluTessVertex(tess->glu, tess->inputs[next].coords, &tess->inputs[next]);
        gluTessEndContour(tess->glu);
    }
    gluTessEndPolygon(tess->glu);
    tess->contourPoints.clear();
    tess->contourEnds.clear();

    if (tess->failed || tess->elements.size() % 3 != 0)
    {
        tess->elements.clear();
        tess->inputs.clear();
        tess->combined.clear();
        return false;
    }
    tess->vertices.reserve((tess->inputs.size() + tess->combined.size()) * 2);
    auto addVertices = [&](const auto& list)
    {
        for (const TessVertex& vertex : list)
        {
            tess->vertices.push_back(float(vertex.coords[0]));
            tess->vertices.push_back(float(vertex.coords[1]));
        }
    };
    addVertices(tess->inputs);
    addVertices(tess->combined);
    // The tessellator winds its triangles counter-clockwise about the normal
    // it is given, but along collinear input points it may emit triangles of
    // no area: those are dropped (they cover nothing), and one that turns
    // clockwise once its corners are rounded to floats is reordered, so every
    // triangle handed out has positive area.
    size_t kept = 0;
    for (size_t i = 0; i + 2 < tess->elements.size(); i += 3)
    {
        int32_t* triangle = &tess->elements[i];
        const float* a = &tess->vertices[size_t(triangle[0]) * 2];
        const float* b = &tess->vertices[size_t(triangle[1]) * 2];
        const float* c = &tess->vertices[size_t(triangle[2]) * 2];
        const double area =
            (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
        if (area == 0.0)
            continue;
        if (area < 0.0)
            std::swap(triangle[1], triangle[2]);
        std::copy(triangle, triangle + 3, &tess->elements[kept]);
        kept += 3;
    }
    tess->elements.resize(kept);
    tess->inputs.clear();
    tess->combined.clear();
    return true;
}

const float* Tess2GetVertices(const Tess2Tessellator* tess, int32_t& vertexCount)
{
    vertexCount = tess != nullptr ? int32_t(tess->vertices.size() / 2) : 0;
    return tess != nullptr ? tess->vertices.data() : nullptr;
}

const int32_t* Tess2GetElements(const Tess2Tessellator* tess, int32_t& triangleCount)
{
    triangleCount = tess != nullptr ? int32_t(tess->elements.size() / 3) : 0;
    return tess != nullptr ? tess->elements.data() : nullptr;
}

// The macros of this file end with it.
#undef CALLBACK
