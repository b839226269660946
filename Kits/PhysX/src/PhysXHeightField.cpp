// Height fields: the checked description made into samples, the rigid-body
// library's terrain shape over them (its triangles are ours: per-cell
// tessellation, holes, the origin at sample (0, 0)) and the walk over the
// cells a query's box meets.

#include "Kits/PhysX/src/PhysXMeshes.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvexpx
{
using namespace detail;

namespace
{
// The cells a local box [low, high] meets, clamped to the grid: rows
// [r0, r1) and columns [c0, c1); empty when it misses.
struct CellRange
{
    PxU32 r0 = 0, r1 = 0, c0 = 0, c1 = 0;
};

CellRange CellsIn(const HeightFieldCore& field, float rowScale, float columnScale, const btVector3& low,
                  const btVector3& high)
{
    CellRange range;
    const auto clampCell = [](double v, PxU32 cells) { return PxU32(std::clamp(v, 0.0, double(cells))); };
    const PxU32 rowCells = field.rows - 1, columnCells = field.columns - 1;
    const double rLow = std::floor(double(low.x()) / rowScale), rHigh = std::floor(double(high.x()) / rowScale) + 1;
    const double cLow = std::floor(double(low.z()) / columnScale),
                 cHigh = std::floor(double(high.z()) / columnScale) + 1;
    // Closed at the far edges: a box that only touches the last sample line
    // takes the last cell.
    if (!(rHigh > 0 && cHigh > 0 && rLow <= rowCells && cLow <= columnCells))
        return range;
    range.r0 = clampCell(std::min(rLow, double(rowCells) - 1), rowCells);
    range.r1 = clampCell(rHigh, rowCells);
    range.c0 = clampCell(std::min(cLow, double(columnCells) - 1), columnCells);
    range.c1 = clampCell(cHigh, columnCells);
    return range;
}

// Calls `take` (local corners, face index) -> keep going, for the triangles
// of the cells in range that are no holes.
template<class Take>
void ForEachCellTriangle(const HeightFieldCore& field, const PxHeightFieldGeometry& g, const CellRange& range,
                         Take&& take)
{
    const auto vertex = [&](PxU32 r, PxU32 c)
    {
        return btVector3(btScalar(r) * g.rowScale,
                         btScalar(field.samples[size_t(r) * field.columns + c].height) * g.heightScale,
                         btScalar(c) * g.columnScale);
    };
    for (PxU32 r = range.r0; r < range.r1; ++r)
        for (PxU32 c = range.c0; c < range.c1; ++c)
        {
            const PxHeightFieldSample& s = field.samples[size_t(r) * field.columns + c];
            const btVector3 v0 = vertex(r, c), v1 = vertex(r, c + 1), v2 = vertex(r + 1, c), v3 = vertex(r + 1, c + 1);
            btVector3 first[3] = {v0, v1, v3}, second[3] = {v0, v3, v2};
            if (!s.tessFlag())
            {
                first[2] = v2;
                second[0] = v1;
                second[1] = v3;
            }
            const PxU32 face = 2 * (r * field.columns + c);
            if ((s.materialIndex0 & 0x7F) != PxHeightFieldMaterial::eHOLE && !take(first, face))
                return;
            if ((s.materialIndex1 & 0x7F) != PxHeightFieldMaterial::eHOLE && !take(second, face + 1))
                return;
        }
}

// The library's terrain shape with our triangles and bounds; the base keeps
// the float heights (row-major along x) for what else it offers.
class HeightFieldShape : public btHeightfieldTerrainShape
{
public:
    explicit HeightFieldShape(const PxHeightFieldGeometry& geometry)
        : btHeightfieldTerrainShape(int(HeightFieldCore::Of(*geometry.heightField).rows),
                                    int(HeightFieldCore::Of(*geometry.heightField).columns),
                                    HeightFieldCore::Of(*geometry.heightField).heights.data(),
                                    btScalar(HeightFieldCore::Of(*geometry.heightField).lowest),
                                    btScalar(HeightFieldCore::Of(*geometry.heightField).highest), 1, false),
          mGeometry(geometry), mField(HeightFieldCore::Of(*geometry.heightField))
    {
    }

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        const btVector3 low(0, btScalar(mField.lowest) * mGeometry.heightScale, 0);
        const btVector3 high(btScalar(mField.rows - 1) * mGeometry.rowScale,
                             btScalar(mField.highest) * mGeometry.heightScale,
                             btScalar(mField.columns - 1) * mGeometry.columnScale);
        // A little slack beyond the margin: a ray along the field's far rim
        // (exactly on the box's face) must still reach the cell walk.
        const btScalar slack = getMargin() + btScalar(1e-3);
        const btVector3 margin(slack, slack, slack);
        const btVector3 centre = (low + high) * 0.5f, extent = (high - low) * 0.5f + margin;
        const btMatrix3x3 basis = t.getBasis().absolute();
        const btVector3 worldCentre = t(centre);
        const btVector3 worldExtent(basis[0].dot(extent), basis[1].dot(extent), basis[2].dot(extent));
        aabbMin = worldCentre - worldExtent;
        aabbMax = worldCentre + worldExtent;
    }

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override
    {
        const CellRange range = CellsIn(mField, mGeometry.rowScale, mGeometry.columnScale, aabbMin, aabbMax);
        ForEachCellTriangle(mField, mGeometry, range,
                            [&](btVector3* corners, PxU32 face)
                            {
                                callback->processTriangle(corners, 0, int(face));
                                return true;
                            });
    }

private:
    PxHeightFieldGeometry mGeometry;
    const HeightFieldCore& mField;
};

bool CheckDesc(const PxHeightFieldDesc& desc)
{
    const char* fault = nullptr;
    if (desc.nbRows < 2 || desc.nbColumns < 2)
        fault = "fewer than two rows or columns";
    else if (uint64_t(desc.nbRows) * desc.nbColumns != desc.samples.count)
        fault = "the sample count is not rows x columns";
    else if (desc.samples.data == nullptr || desc.samples.stride < sizeof(PxHeightFieldSample))
        fault = "no samples or a stride below four bytes";
    else if (desc.format != PxHeightFieldFormat::eS16_TM)
        fault = "an unknown sample format";
    else if (!std::isfinite(desc.thickness) || !std::isfinite(desc.convexEdgeThreshold))
        fault = "a non-finite thickness or convex edge threshold";
    if (fault == nullptr)
        return true;
    ORVEXPX_REFUSE("PxCreateHeightField: %s (%u rows, %u columns, %u samples)", fault, desc.nbRows, desc.nbColumns,
                   desc.samples.count);
    return false;
}
} // namespace

namespace detail
{
btCollisionShape* MakeHeightFieldShape(const PxHeightFieldGeometry& geometry)
{
    return new HeightFieldShape(geometry);
}

bool HeightFieldTriangle(const PxHeightFieldGeometry& g, PxU32 faceIndex, btVector3 (&corners)[3])
{
    const HeightFieldCore& field = HeightFieldCore::Of(*g.heightField);
    const PxU32 cell = faceIndex / 2, r = cell / field.columns, c = cell % field.columns;
    if (r + 1 >= field.rows || c + 1 >= field.columns)
        return false;
    CellRange range;
    range.r0 = r, range.r1 = r + 1, range.c0 = c, range.c1 = c + 1;
    bool found = false;
    ForEachCellTriangle(field, g, range,
                        [&](const btVector3* triangle, PxU32 face)
                        {
                            if (face != faceIndex)
                                return true;
                            for (int k = 0; k < 3; ++k)
                                corners[k] = triangle[k];
                            found = true;
                            return false;
                        });
    return found;
}

void WalkHeightFieldTriangles(const PxHeightFieldGeometry& g, const btTransform& pose, const btVector3& low,
                              const btVector3& high, TriangleVisitor& visitor)
{
    const HeightFieldCore& field = HeightFieldCore::Of(*g.heightField);
    // Terrains stand unturned: their corners only move.
    const bool unturned = pose.getBasis() == btMatrix3x3::getIdentity();
    const btVector3& origin = pose.getOrigin();
    ForEachCellTriangle(field, g, CellsIn(field, g.rowScale, g.columnScale, low, high),
                        [&](const btVector3* corners, PxU32 face)
                        {
                            WorldTriangle world;
                            for (int k = 0; k < 3; ++k)
                                world.v[k] = unturned ? corners[k] + origin : pose * corners[k];
                            world.faceIndex = face;
                            return visitor.Take(world);
                        });
}
} // namespace detail

PxHeightField* PxCreateHeightField(PxPhysics&, const PxHeightFieldDesc& desc)
{
    if (!CheckDesc(desc))
        return nullptr;
    HeightFieldCore* field = KitNew<HeightFieldCore>("PxHeightField");
    if (field == nullptr)
        return nullptr;
    field->rows = desc.nbRows;
    field->columns = desc.nbColumns;
    field->thickness = desc.thickness;
    field->convexEdgeThreshold = desc.convexEdgeThreshold;
    field->samples.resize(desc.samples.count);
    field->heights.resize(desc.samples.count);
    const auto* at = static_cast<const unsigned char*>(desc.samples.data);
    field->lowest = 32767;
    field->highest = -32768;
    for (PxU32 i = 0; i < desc.samples.count; ++i, at += desc.samples.stride)
    {
        PxHeightFieldSample& s = field->samples[i];
        std::memcpy(&s, at, sizeof(s));
        field->lowest = std::min(field->lowest, s.height);
        field->highest = std::max(field->highest, s.height);
        const PxU32 r = i / desc.nbColumns, c = i % desc.nbColumns;
        field->heights[size_t(c) * desc.nbRows + r] = float(s.height);
    }
    return field;
}

bool PxHeightField::modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subfield,
                                  bool shrinkBounds)
{
    HeightFieldCore& f = HeightFieldCore::Of(*this);
    const char* fault = nullptr;
    if (uint64_t(subfield.nbRows) * subfield.nbColumns != subfield.samples.count)
        fault = "the sample count is not rows x columns";
    else if (subfield.samples.count != 0 &&
             (subfield.samples.data == nullptr || subfield.samples.stride < sizeof(PxHeightFieldSample)))
        fault = "no samples or a stride below four bytes";
    else if (subfield.format != PxHeightFieldFormat::eS16_TM)
        fault = "an unknown sample format";
    else if (startRow < 0 || startColumn < 0 || PxU32(startRow) >= f.rows || PxU32(startColumn) >= f.columns)
        fault = "the block starts outside the field";
    if (fault != nullptr)
    {
        ORVEXPX_REFUSE("PxHeightField::modifySamples: %s (start row %d, column %d, %u x %u)", fault, startRow,
                       startColumn, subfield.nbRows, subfield.nbColumns);
        return false;
    }
    const auto* base = static_cast<const unsigned char*>(subfield.samples.data);
    const PxU32 rowEnd = std::min(f.rows, PxU32(startRow) + subfield.nbRows);
    const PxU32 columnEnd = std::min(f.columns, PxU32(startColumn) + subfield.nbColumns);
    for (PxU32 r = PxU32(startRow); r < rowEnd; ++r)
        for (PxU32 c = PxU32(startColumn); c < columnEnd; ++c)
        {
            const size_t from = size_t(r - PxU32(startRow)) * subfield.nbColumns + (c - PxU32(startColumn));
            PxHeightFieldSample& s = f.samples[size_t(r) * f.columns + c];
            std::memcpy(&s, base + from * subfield.samples.stride, sizeof(s));
            f.heights[size_t(c) * f.rows + r] = float(s.height);
            f.lowest = std::min(f.lowest, s.height);
            f.highest = std::max(f.highest, s.height);
        }
    if (shrinkBounds)
    {
        f.lowest = 32767;
        f.highest = -32768;
        for (const PxHeightFieldSample& s : f.samples)
        {
            f.lowest = std::min(f.lowest, s.height);
            f.highest = std::max(f.highest, s.height);
        }
    }
    return true;
}

PxI16 PxHeightField::getMinHeight() const
{
    return HeightFieldCore::Of(*this).lowest;
}
PxI16 PxHeightField::getMaxHeight() const
{
    return HeightFieldCore::Of(*this).highest;
}

PxU32 PxHeightField::getNbRows() const
{
    return HeightFieldCore::Of(*this).rows;
}
PxU32 PxHeightField::getNbColumns() const
{
    return HeightFieldCore::Of(*this).columns;
}
PxHeightFieldSample PxHeightField::getSample(PxU32 row, PxU32 column) const
{
    const HeightFieldCore& f = HeightFieldCore::Of(*this);
    if (row >= f.rows || column >= f.columns)
        return PxHeightFieldSample();
    return f.samples[size_t(row) * f.columns + column];
}
float PxHeightField::getThickness() const
{
    return HeightFieldCore::Of(*this).thickness;
}
float PxHeightField::getConvexEdgeThreshold() const
{
    return HeightFieldCore::Of(*this).convexEdgeThreshold;
}
PxU32 PxHeightField::getReferenceCount() const
{
    return HeightFieldCore::Of(*this).references;
}
void PxHeightField::release()
{
    HeightFieldCore& f = HeightFieldCore::Of(*this);
    if (--f.references == 0 && LivePhysics() != nullptr)
        KitDelete(&f);
}
} // namespace orvexpx
