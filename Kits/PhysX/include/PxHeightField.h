#pragma once

// The physics kit's height fields: a grid of 16-bit height samples made from
// a description by `PxCreateHeightField`, used by shapes through
// PxHeightFieldGeometry (PxPhysics.h) under a height, row and column scale.
//
// Rows run along the shape's x axis, columns along its z axis; sample
// (r, c) is element r * nbColumns + c of the description's samples. Each
// cell (r, c)..(r + 1, c + 1) is two triangles facing +y: with the
// tessellation bit of sample (r, c) (bit 7 of materialIndex0) the cell is
// split along (r, c)-(r + 1, c + 1), otherwise along (r, c + 1)-(r + 1, c).
// The cell's first triangle takes the material of sample (r, c)'s
// materialIndex0, the second that of its materialIndex1 (low 7 bits); the
// material 127 is a hole (no triangle). Triangle k of the cell has the face
// index 2 * (r * nbColumns + c) + k. Queries hit the up faces only unless
// they ask for both sides. The thickness and the convex edge threshold are
// stored and read back only: no query acts on them (a ray from below the
// surface passes through it, as any ray from a triangle's back does).
//
// The field keeps its own copy of the samples: `modifySamples` rewrites a
// rectangle of it in place. Its bounds (the lowest and highest sample) grow
// to take the new heights and shrink only when asked, so shapes over the
// field keep their object; the scene learns of the change through
// `PxScene::resetFiltering` of each actor that carries such a shape.
//
// Threading: a height field is read-only once made and may be shared by
// shapes of any actor. Ownership: counted as the meshes' (PxCooking.h).

#include "Kits/PhysX/include/PxCooking.h"

namespace orvexpx
{
struct PxHeightFieldFormat
{
    enum Enum : PxU32
    {
        // 16-bit signed height, two material bytes (the first with the
        // tessellation bit).
        eS16_TM = 1,
    };
};

struct PxHeightFieldMaterial
{
    enum Enum : PxU8
    {
        eHOLE = 127,
    };
};

struct PxHeightFieldSample
{
    PxI16 height = 0;
    PxU8 materialIndex0 = 0;
    PxU8 materialIndex1 = 0;
    bool tessFlag() const { return (materialIndex0 & 0x80) != 0; }
};
static_assert(sizeof(PxHeightFieldSample) == 4, "a sample is four bytes");

struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    // nbRows * nbColumns samples (count), each `stride` bytes apart.
    PxBoundedData samples;
    float thickness = -1;
    float convexEdgeThreshold = 0;
    PxU16 flags = 0;
};

class PxHeightField : public PxBase
{
public:
    PxU32 getNbRows() const;
    PxU32 getNbColumns() const;
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const;
    float getThickness() const;
    float getConvexEdgeThreshold() const;
    PxU32 getReferenceCount() const;
    // Writes the block `subfield` (its nbRows x nbColumns samples, row r
    // and column c at subfield.samples[r * nbColumns + c]) at (startRow,
    // startColumn); the parts past the field's rows or columns are skipped.
    // The bounds grow over the new heights; with `shrinkBounds` they are
    // the samples' own afterwards. False (with a report, nothing changed)
    // for a block without samples, a sample count other than rows x
    // columns, a stride below four bytes, another format or a start
    // outside the field.
    bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subfield,
                       bool shrinkBounds = false);
    // The lowest and highest heights the field's bounds cover.
    PxI16 getMinHeight() const;
    PxI16 getMaxHeight() const;
    void release() override;
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eHEIGHTFIELD; }

protected:
    PxHeightField() = default;
    ~PxHeightField() override = default;
};

// Null with a report for a bad description: fewer than two rows or columns,
// a sample count other than nbRows * nbColumns, no samples, a stride below
// four bytes, another format, or a non-finite thickness or threshold.
PxHeightField* PxCreateHeightField(PxPhysics& physics, const PxHeightFieldDesc& desc);

} // namespace orvexpx
