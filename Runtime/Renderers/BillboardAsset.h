#pragma once

// An impostor asset: a small flat mesh (2-D vertices in normalised billboard
// space, 16-bit triangle indices) textured from one of several images of an
// object seen from around its vertical axis, with its world size and the
// material that draws it. BillboardRenderer draws instances of it facing
// the camera.
//
// The geometry and size live in a counted, copy-on-write BillboardData
// record: render nodes and draw jobs hold references while they read it, and
// every change first makes the asset's handle unique (a copy under the same
// label when another holder references it), so a frame in flight keeps
// drawing what it took.
//
// Listeners (the renderers that use the asset) are told when the size
// changes or the asset is loaded (asset-changed) and when it is destroyed
// (asset-destroyed, after which the list is empty). The array setters tell
// nobody: a renderer's bounds depend only on the size.
//
// Drawable data: 16-bit indices address at most 65535 vertices, and the
// batched draw fits floor(65535 / vertex count) instances into one draw, so
// data with no vertices, more than 65535 of them, or an index at or beyond
// the vertex count is marked undrawable whenever it changes; such an asset
// makes no render node.
//
// Stored as version 2 after the NamedObject part: "width", "bottom",
// "height" (in that order), "imageTexCoords", "vertices", "indices"
// (aligned), "material". A converting read of version 1 also reads
// "rotated" (vector of bool): each true entry negates the width and height
// of its image rectangle (images stored rotated).
//
// Threading: main thread; draw jobs read a referenced record only.
//
// Persistent id 226.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class BillboardAsset;
class Camera;
class Material;
class ShaderPropertySheet;

// The most vertices 16-bit indices address.
constexpr uint32_t kBillboardMaxVertexCount = 65535;

struct BillboardData
{
    explicit BillboardData(MemoryLabel label);
    // A copy of every field and array under the same label, count 1.
    BillboardData(const BillboardData& other);
    BillboardData& operator=(const BillboardData&) = delete;

    std::atomic<int32_t> refCount{1};
    MemoryLabel label;
    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    // 1..65535 vertices and every index below the vertex count.
    bool drawable = false;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // One holder less; the last frees the record under its label.
    static void Release(BillboardData* data);
    // The handle's record when it is the only holder; otherwise a copy
    // replaces it and the old record loses one holder.
    static BillboardData* MakeUnique(BillboardData*& handle);
    // Recomputes `drawable` from the arrays.
    void UpdateDrawable();
};

// Embedded in each renderer that uses an asset: its two notifications and
// its links in the asset's list (unlinked when destroyed).
class BillboardAssetListener
{
public:
    BillboardAssetListener() = default;
    BillboardAssetListener(const BillboardAssetListener&) = delete;
    BillboardAssetListener& operator=(const BillboardAssetListener&) = delete;
    virtual ~BillboardAssetListener() { Unlink(); }

    virtual void OnBillboardAssetDestroyed() = 0;
    virtual void OnBillboardAssetChanged() = 0;

    bool IsLinked() const { return m_Asset != nullptr; }
    BillboardAsset* GetLinkedAsset() const { return m_Asset; }
    void Unlink();

private:
    friend class BillboardAsset;
    BillboardAsset* m_Asset = nullptr;
    BillboardAssetListener* m_Prev = nullptr;
    BillboardAssetListener* m_Next = nullptr;
};

// The camera's billboard axes from a world-to-camera matrix: the tangent T
// (the horizontal axis facing the camera; the camera's right axis when it
// looks straight up or down), the normal N = up × T, and the yaw angle of T
// in [0, 2π).
struct BillboardCameraVectors
{
    Vector3f tangent;
    Vector3f normal;
    float angle = 0.0f;
};
BillboardCameraVectors ComputeBillboardCameraVectors(const Matrix4x4f& worldToCamera);

class BillboardAsset : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    BillboardAsset(MemoryLabel label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    ORVEX_DECLARE_CLASS(BillboardAsset, NamedObject)

    // Tells and unlinks every listener, then releases the data.
    void CleanupBeforeDestroy() override;
    // Tells every listener the asset changed.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Size 0 and every array emptied (their storage freed).
    void Reset() override;

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    // An equal value changes nothing; otherwise the data is made unique, the
    // value stored and every listener told.
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);

    int32_t GetImageCount() const { return int32_t(m_Data->imageTexCoords.size()); }
    int32_t GetVertexCount() const { return int32_t(m_Data->vertices.size()); }
    int32_t GetIndexCount() const { return int32_t(m_Data->indices.size()); }
    // Replace an array with a copy of `count` elements (a negative count
    // empties it); nobody is told.
    void SetImageTexCoords(const Vector4f* rectangles, int32_t count);
    void SetVertices(const Vector2f* vertices, int32_t count);
    void SetIndices(const uint16_t* indices, int32_t count);
    const dynamic_array<Vector4f>& GetImageTexCoords() const { return m_Data->imageTexCoords; }
    const dynamic_array<Vector2f>& GetVertices() const { return m_Data->vertices; }
    const dynamic_array<uint16_t>& GetIndices() const { return m_Data->indices; }

    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }

    // The current record, read-only (render nodes take references on it).
    BillboardData* GetData() const { return m_Data; }

    // Moves the listener from any list it is in to the front of this one.
    void AddListener(BillboardAssetListener& listener);
    int32_t GetListenerCount() const;

    // "orvex_BillboardInfo" (n, n / 2π, 0, 0), "orvex_BillboardSize"
    // (width, height, bottom, 0) and "orvex_BillboardImageTexCoords" (the n
    // rectangles) of the data into `sheet`.
    static void SetMaterialProperties(const BillboardData& data, ShaderPropertySheet& sheet);
    void SetMaterialProperties(ShaderPropertySheet& sheet) const { SetMaterialProperties(*m_Data, sheet); }
    // The sheet cleared (keeping its memory), the asset's properties, the
    // camera's "orvex_BillboardTangent", "orvex_BillboardNormal" and
    // "orvex_BillboardCameraParams", then the sheet's hash.
    void MakeMaterialProperties(ShaderPropertySheet& sheet, const Camera& camera) const;

private:
    friend class BillboardAssetListener;
    BillboardData& MakeDataUnique() { return *BillboardData::MakeUnique(m_Data); }
    void NotifyChanged();

    BillboardData* m_Data;
    PPtr<Material> m_Material;
    BillboardAssetListener* m_Listeners = nullptr;
};
