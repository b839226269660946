#include "Runtime/AI/Carving/CarvedTileWriter.h"

#include <cmath>

#include "Runtime/AI/NavMesh/NavMeshTypes.h"

namespace orvex
{
void MarkTileBorderEdges(const NavMeshDataHeader& header, NavMeshPoly* polys, const Vector3f* verts)
{
    const float kOnSide = 0.01f;
    auto near = [kOnSide](float a, float b, float side)
    { return std::fabs(a - side) < kOnSide && std::fabs(b - side) < kOnSide; };
    for (int32_t i = 0; i < header.polyCount; ++i)
    {
        NavMeshPoly& poly = polys[i];
        for (int j = 0; j < poly.vertexCount; ++j)
        {
            if (poly.neis[j] != 0)
                continue;
            const Vector3f& a = verts[poly.verts[j]];
            const Vector3f& b = verts[poly.verts[j + 1 == poly.vertexCount ? 0 : j + 1]];
            const float dx = b.x - a.x;
            const float dz = b.z - a.z;
            if (dz < 0.0f && near(a.x, b.x, header.bmax[0]))
                poly.neis[j] = kNavMeshExternalLink | 0;
            else if (dx > 0.0f && near(a.z, b.z, header.bmax[2]))
                poly.neis[j] = kNavMeshExternalLink | 2;
            else if (dz > 0.0f && near(a.x, b.x, header.bmin[0]))
                poly.neis[j] = kNavMeshExternalLink | 4;
            else if (dx < 0.0f && near(a.z, b.z, header.bmin[2]))
                poly.neis[j] = kNavMeshExternalLink | 6;
        }
    }
}

int32_t BuildFanDetailMesh(NavMeshPolyDetail& detail, NavMeshDetailTri* tris, int vertCount, int32_t triBase)
{
    detail.firstDetailVert = 0;
    detail.vertexCount = 0;
    detail.firstDetailTri = uint32_t(triBase);
    detail.detailTriCount = uint16_t(vertCount - 2);
    for (int i = 2; i < vertCount; ++i)
    {
        NavMeshDetailTri& t = tris[triBase + (i - 2)];
        t.v[0] = 0;
        t.v[1] = uint16_t(i - 1);
        t.v[2] = uint16_t(i);
        t.flags = uint16_t(4 | (i == 2 ? 1 : 0) | (i == vertCount - 1 ? 0x10 : 0));
    }
    return triBase + (vertCount - 2);
}
} // namespace orvex
