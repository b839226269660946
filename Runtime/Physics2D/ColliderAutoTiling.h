#pragma once

// The auto-tiling part the box and polygon colliders share: the last tiling
// description their sprite renderer sent ("OnSpriteTilingPropertyChange")
// and whether the collider follows it. A collider that follows a sliced or
// tiled sprite hands its plain outline to the sprite-tiling outline service,
// waits for its job, and merges the tiled pieces into one integer union.
//
// Threading: main thread (the outline job is waited for at once).
// Ownership: a secondary base of its collider; it owns nothing.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SpriteTiling.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonClipperBase.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

#include "Runtime/Core/Math/Matrix4x4.h"

// A sprite renderer's tiling description as the colliders store it.
struct ColliderTilingRecord2D
{
    Vector4f border{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f pivot{0.0f, 0.0f};
    Vector2f oldSize{0.0f, 0.0f};
    Vector2f newSize{0.0f, 0.0f};
    float adaptiveTilingThreshold = 0.0f;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;

    static ColliderTilingRecord2D FromProperty(const SpriteTilingProperty& property);
    SpriteTilingProperty ToProperty() const;
    // Field by field; the threshold may differ by 0.000001, a NaN never equals.
    bool SameAs(const ColliderTilingRecord2D& other) const;
    // Stores `property` (null clears only drawMode) unless it is the same as
    // the stored one; true when the record changed or `property` is null.
    bool Store(const SpriteTilingProperty* property);

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(border, "border");
        transfer.Transfer(pivot, "pivot");
        transfer.Transfer(oldSize, "oldSize");
        transfer.Transfer(newSize, "newSize");
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        transfer.Transfer(adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

class ColliderAutoTiling
{
public:
    virtual ~ColliderAutoTiling() = default;

    bool GetAutoTiling() const { return m_AutoTiling; }
    // A changed flag calls OnTilingChanged.
    void SetAutoTiling(bool autoTiling);
    const ColliderTilingRecord2D& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }
    // A changed description (null clears drawMode) calls OnTilingChanged.
    void SetSpriteTilingProperty(const SpriteTilingProperty* property);
    // Following the sprite and the sprite is sliced or tiled.
    bool UsesTiling() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }

    // The tiled outline of `source` (the collider's plain outline), placed
    // by `matrix` after adding `offset`, as one non-zero integer union in
    // `output`. False when the union is empty.
    bool GenerateTiledUnion(const Polygon2D& source, const Matrix4x4f& matrix, const Vector2f& offset,
                            orvex::IntPolygons& output) const;
    // The same union at the identity, back in float paths.
    bool GenerateTiledOutline(const Polygon2D& source, Polygon2D::TPaths& output) const;

protected:
    // The owner rebuilds its shapes.
    virtual void OnTilingChanged() = 0;
    void ResetAutoTiling() { m_AutoTiling = false; }

    template<class TransferFunction>
    void TransferAutoTiling(TransferFunction& transfer)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", TransferMetaFlags(0x800011));
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", TransferMetaFlags(0x800000));
        transfer.Align();
    }

    ColliderTilingRecord2D m_SpriteTilingProperty;
    bool m_AutoTiling = false;
};
