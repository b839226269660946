// The polygon clipper's peer: the same seeded cases through the GEOS C API
// as doubles (a general double-precision overlay): unary union of the tile
// map and of the octagons, difference and symmetric difference of the stars.

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdio>

#include "bench/PolygonClipperCases.h"

namespace polyclip_bench
{
namespace
{
GEOSGeometry* MakePolygon(GEOSContextHandle_t h, const Path& path)
{
    const unsigned n = static_cast<unsigned>(path.size() / 2);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n + 1, 2);
    for (unsigned i = 0; i <= n; ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, double(path[2 * (i % n)]), double(path[2 * (i % n) + 1]));
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

GEOSGeometry* MakeCollection(GEOSContextHandle_t h, const Paths& paths)
{
    std::vector<GEOSGeometry*> polygons;
    for (const Path& p : paths)
        polygons.push_back(MakePolygon(h, p));
    return GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polygons.data(),
                                       static_cast<unsigned>(polygons.size()));
}

GEOSGeometry* Run(GEOSContextHandle_t h, const Case& c, GEOSGeometry* subjects, GEOSGeometry* clips)
{
    switch (c.operation)
    {
    case Operation::Union:
        return GEOSUnaryUnion_r(h, subjects);
    case Operation::Difference:
        return GEOSDifference_r(h, subjects, clips);
    case Operation::Xor:
        return GEOSSymDifference_r(h, subjects, clips);
    }
    return nullptr;
}

Summary Summarise(GEOSContextHandle_t h, const GEOSGeometry* g)
{
    Summary s;
    GEOSArea_r(h, g, &s.area);
    const int parts = GEOSGetNumGeometries_r(h, g);
    for (int i = 0; i < parts; ++i)
    {
        const GEOSGeometry* part = GEOSGetGeometryN_r(h, g, i);
        if (GEOSGeomTypeId_r(h, part) != GEOS_POLYGON)
            continue;
        ++s.outers;
        s.holes += static_cast<size_t>(GEOSGetNumInteriorRings_r(h, part));
    }
    return s;
}

// The case's inputs as GEOS geometry: a binary operation takes each side's
// polygons merged into one geometry, a union the plain collection.
struct Inputs
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* subjects = nullptr;
    GEOSGeometry* clips = nullptr;

    explicit Inputs(const Case& c) : subjects(MakeCollection(h, c.subjects))
    {
        if (c.clips.empty())
            return;
        GEOSGeometry* collection = MakeCollection(h, c.clips);
        clips = GEOSUnaryUnion_r(h, collection);
        GEOSGeom_destroy_r(h, collection);
        GEOSGeometry* merged = GEOSUnaryUnion_r(h, subjects);
        GEOSGeom_destroy_r(h, subjects);
        subjects = merged;
    }
    ~Inputs()
    {
        GEOSGeom_destroy_r(h, subjects);
        if (clips != nullptr)
            GEOSGeom_destroy_r(h, clips);
        GEOS_finish_r(h);
    }
};
} // namespace

Summary PeerSummary(const Case& c)
{
    Inputs in(c);
    GEOSGeometry* result = Run(in.h, c, in.subjects, in.clips);
    const Summary s = Summarise(in.h, result);
    GEOSGeom_destroy_r(in.h, result);
    return s;
}

void PeerExecute(benchmark::State& state, const Case& c)
{
    Inputs in(c);
    for (auto _ : state)
    {
        GEOSGeometry* result = Run(in.h, c, in.subjects, in.clips);
        benchmark::DoNotOptimize(result);
        GEOSGeom_destroy_r(in.h, result);
    }
}
} // namespace polyclip_bench
