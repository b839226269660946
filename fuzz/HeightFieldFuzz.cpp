// Height-field descriptions as terrain data makes them: a header (rows and
// columns as 16-bit words, a stride byte, the thickness and the three scales
// as floats), then the sample bytes, whose count is what the bytes hold (so
// it often disagrees with the grid). A description the kit takes makes a
// height field of exactly that grid; rays cast down and across it give
// finite hits within their distance with unit normals and a face index of
// the grid, and a sphere overlap answers without fault.

#include <cmath>
#include <vector>

#include "Kits/PhysX/include/PxHeightField.h"
#include "Kits/PhysX/include/PxQuery.h"
#include "Runtime/Physics/MeshCooking.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;
using namespace orvexpx;

namespace
{
void CastRays(const PxHeightFieldGeometry& geometry, PxU32 rows, PxU32 columns)
{
    const float width = float(rows - 1) * geometry.rowScale, depth = float(columns - 1) * geometry.columnScale;
    const float top = 32768 * geometry.heightScale + 1;
    if (!std::isfinite(width) || !std::isfinite(depth) || !std::isfinite(top) || width > 1e6f || depth > 1e6f ||
        top > 1e6f)
        return;
    for (int i = 0; i < 16; ++i)
    {
        const float u = float(i % 4) / 3.0f, v = float(i / 4) / 3.0f;
        const bool down = i % 2 == 0;
        const PxVec3 origin = down ? PxVec3(u * width, top, v * depth) : PxVec3(-1, (u - 0.5f) * 2 * top, v * depth);
        const PxVec3 dir = down ? PxVec3(0, -1, 0) : PxVec3(1, 0, 0);
        const float reach = down ? 2 * top : width + 2;
        PxRaycastHit hit;
        const PxU32 count = PxGeometryQuery::raycast(origin, dir, geometry, PxTransform(PxVec3(0, 0, 0)), reach,
                                                     PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES, 1, &hit);
        if (count == 0)
            continue;
        FUZZ_CHECK(std::isfinite(hit.distance) && hit.distance >= 0 && hit.distance <= reach);
        FUZZ_CHECK(std::fabs(hit.normal.magnitude() - 1.0f) < 1e-3f);
        FUZZ_CHECK(hit.faceIndex < 2 * rows * columns);
    }
    PxVec3 direction;
    float penetration = 0;
    PxGeometryQuery::computePenetration(direction, penetration, PxSphereGeometry(1.0f),
                                        PxTransform(PxVec3(width * 0.5f, 0, depth * 0.5f)), geometry,
                                        PxTransform(PxVec3(0, 0, 0)));
    FUZZ_CHECK(std::isfinite(penetration) && penetration >= 0);
}
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    PxHeightFieldDesc desc;
    desc.nbRows = input.Take<uint16_t>();
    desc.nbColumns = input.Take<uint16_t>();
    const PxU32 stride = input.Take<uint8_t>() % 8;
    desc.thickness = input.Take<float>();
    const float heightScale = input.Take<float>(), rowScale = input.Take<float>(), columnScale = input.Take<float>();
    const std::vector<uint8_t> bytes = input.TakeRest();
    desc.samples.stride = stride;
    desc.samples.count = stride == 0 ? 0 : PxU32(bytes.size() / stride);
    // The last sample must fit: count - 1 strides plus one sample.
    if (desc.samples.count != 0 && size_t(desc.samples.count - 1) * stride + 4 > bytes.size())
        --desc.samples.count;
    desc.samples.data = bytes.empty() ? nullptr : bytes.data();
    void* made = CreateHeightField(desc);
    if (made == nullptr)
        return 0;
    PxHeightField* field = HeightFieldOf(made);
    FUZZ_CHECK(field != nullptr);
    FUZZ_CHECK(field->getNbRows() == desc.nbRows && field->getNbColumns() == desc.nbColumns);
    FUZZ_CHECK(uint64_t(desc.nbRows) * desc.nbColumns == desc.samples.count);
    const PxHeightFieldGeometry geometry(field, 0, heightScale, rowScale, columnScale);
    if (geometry.isValid())
        CastRays(geometry, desc.nbRows, desc.nbColumns);
    ReleaseKitMesh(made);
    return 0;
}

namespace
{
std::vector<uint8_t> Described(uint16_t rows, uint16_t columns, uint8_t stride, float thickness, const float scales[3],
                               const std::vector<PxHeightFieldSample>& samples)
{
    std::vector<uint8_t> bytes;
    const auto put = [&](const void* p, size_t n)
    { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    put(&rows, 2);
    put(&columns, 2);
    put(&stride, 1);
    put(&thickness, 4);
    put(scales, 12);
    put(samples.data(), samples.size() * sizeof(PxHeightFieldSample));
    return bytes;
}
} // namespace

// height_field: a terrain-like 9 x 9 slope (tessellated samples, the
// terrain's scales), a 4 x 3 grid with holes and mixed splits, and a grid
// whose header claims one row more than its samples.
void SeedHeightField(const std::filesystem::path& folder)
{
    std::vector<PxHeightFieldSample> slope(81);
    for (size_t i = 0; i < slope.size(); ++i)
    {
        slope[i].height = PxI16(i / 9 * 3000 + i % 9 * 500);
        slope[i].materialIndex0 = 0x80;
    }
    const float terrain[3] = {600.0f / 32766, 62.5f, 62.5f};
    FuzzSeed(folder, "height_field", "terrain-slope", Described(9, 9, 4, -1, terrain, slope));
    std::vector<PxHeightFieldSample> holes(12);
    for (size_t i = 0; i < holes.size(); ++i)
    {
        holes[i].height = PxI16((i * 7919) % 2000 - 1000);
        holes[i].materialIndex0 = PxU8((i % 2 ? 0x80 : 0) | (i == 4 ? PxHeightFieldMaterial::eHOLE : 0));
        holes[i].materialIndex1 = i == 5 ? PxHeightFieldMaterial::eHOLE : 0;
    }
    const float unit[3] = {0.01f, 1.0f, 2.0f};
    FuzzSeed(folder, "height_field", "holes", Described(4, 3, 4, -2, unit, holes));
    FuzzSeed(folder, "height_field", "short", Described(5, 3, 4, -1, unit, holes));
}
FUZZ_SEEDS(SeedHeightField)
