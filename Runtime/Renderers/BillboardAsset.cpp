/*
 * Keeps a billboard's size, outline and image rectangles in a reference-counted record and turns
 * them, together with a camera, into shader properties. The record can be shared with nodes and
 * jobs, so the setters and the reading side of Transfer go through MakeDataUnique before they
 * write. Changes to vertices or indices, and loading, recompute the record's `drawable` flag. The
 * size setters and AwakeAfterLoad tell the intrusive list of listeners, while the array setters do
 * not; destruction unlinks the listeners before the record is let go.
 */
#include "Runtime/Renderers/BillboardAsset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;

// Interned when first used: the name map exists from the shader module's
// start-up on.
int32_t Name(const char* text)
{
    return GetPropertyNameId(text);
}

// A zero vector comes back unchanged, which avoids dividing by zero.
Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}

// Replaces the whole content. A null pointer or a count of zero or less empties the array, so a
// negative count never reaches the unsigned cast. Elements are copied as raw bytes, so T must be
// trivially copyable.
template<class T>
void CopyInto(dynamic_array<T>& out, const T* values, int32_t count)
{
    const uint32_t n = values != nullptr && count > 0 ? uint32_t(count) : 0u;
    out.resize_uninitialized(n);
    if (n != 0)
        std::memcpy(out.data(), values, size_t(n) * sizeof(T));
}
} // namespace

// --- BillboardData ----------------------------------------------------------------

BillboardData::BillboardData(MemoryLabel memoryLabel)
    : label(memoryLabel), imageTexCoords(memoryLabel), vertices(memoryLabel), indices(memoryLabel)
{
}

// The reference count is deliberately absent from the initializers: a copy starts with its own
// count, not the original's. `drawable` can be taken over because the arrays it was computed from
// are copied too.
BillboardData::BillboardData(const BillboardData& other)
    : label(other.label), width(other.width), height(other.height), bottom(other.bottom), imageTexCoords(other.label),
      vertices(other.label), indices(other.label), drawable(other.drawable)
{
    imageTexCoords = other.imageTexCoords;
    vertices = other.vertices;
    indices = other.indices;
}

void BillboardData::Release(BillboardData* data)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' earlier accesses complete before the
    // delete.
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Read first, because the label lives inside the record being deleted.
    const MemoryLabel label = data->label;
    ORVEX_DELETE(data, label);
}

BillboardData* BillboardData::MakeUnique(BillboardData*& handle)
{
    // A count of 1 means the caller's handle is the sole holder, so the record can be changed in
    // place.
    if (handle->refCount.load(std::memory_order_acquire) == 1)
        return handle;
    // Copied before the handle's reference is dropped, since other holders may let go meanwhile
    // and leave that Release to delete the original. With a count of 3, the original keeps 2 and
    // the handle moves to the copy.
    BillboardData* copy = ORVEX_NEW(BillboardData, handle->label, *handle);
    Release(handle);
    handle = copy;
    return copy;
}

// Has to run after any change to vertices or indices. The loop stops at the first index out of
// range: with 4 vertices, 0 to 3 pass and 4 clears the flag. An empty index list does not clear
// it.
void BillboardData::UpdateDrawable()
{
    const uint32_t count = vertices.size();
    drawable = count > 0 && count <= kBillboardMaxVertexCount;
    for (uint32_t i = 0; drawable && i < indices.size(); ++i)
        drawable = indices[i] < count;
}

// --- Listeners ---------------------------------------------------------------------

void BillboardAssetListener::Unlink()
{
    if (m_Asset == nullptr)
        return;
    // No previous node means this one is the head, so the asset's list pointer moves instead.
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        m_Asset->m_Listeners = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    // A null asset marks the node as unlinked and makes a second Unlink do nothing.
    m_Asset = nullptr;
    m_Prev = m_Next = nullptr;
}

void BillboardAsset::AddListener(BillboardAssetListener& listener)
{
    // Keeps a listener in at most one list and leaves its m_Prev null, as the head needs. Adding
    // it again to the same asset moves it to the front.
    listener.Unlink();
    listener.m_Asset = this;
    listener.m_Next = m_Listeners;
    if (m_Listeners != nullptr)
        m_Listeners->m_Prev = &listener;
    m_Listeners = &listener;
}

int32_t BillboardAsset::GetListenerCount() const
{
    int32_t count = 0;
    for (const BillboardAssetListener* at = m_Listeners; at != nullptr; at = at->m_Next)
        ++count;
    return count;
}

void BillboardAsset::NotifyChanged()
{
    // A listener may relink itself while told; take the next one first.
    for (BillboardAssetListener* at = m_Listeners; at != nullptr;)
    {
        // Relinking to this asset puts the listener at the head, behind the walk, so it is not
        // told twice.
        BillboardAssetListener* next = at->m_Next;
        at->OnBillboardAssetChanged();
        at = next;
    }
}

// --- Camera vectors -------------------------------------------------------------------

BillboardCameraVectors ComputeBillboardCameraVectors(const Matrix4x4f& worldToCamera)
{
    // Rows of the 3 × 3 part: the camera's axes in world space.
    const Vector3f backward(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    // cross(backward, up) with up = (0, 1, 0).
    Vector3f tangent(-backward.z, 0.0f, backward.x);
    // Looking almost straight up or down leaves hardly any horizontal direction (squared length up
    // to 0.000001, length 0.001), so the camera's right axis is used instead.
    if (tangent.x * tangent.x + tangent.z * tangent.z <= 0.000001f)
        tangent = Vector3f(worldToCamera.Get(0, 0), worldToCamera.Get(0, 1), worldToCamera.Get(0, 2));
    else
        tangent = Normalized(tangent);
    BillboardCameraVectors out;
    out.tangent = tangent;
    // cross(up, tangent).
    out.normal = Normalized(Vector3f(tangent.z, 0.0f, -tangent.x));
    // Brought into 0 to 2 pi. A backward axis of (1, 0, 0) gives angle 0, (0, 0, 1) gives pi / 2,
    // and (0, 0, -1) gives -pi / 2, which becomes 3 pi / 2.
    float angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kTwoPi;
    out.angle = angle;
    return out;
}

// --- The asset ----------------------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(BillboardAsset, 226)
IMPLEMENT_OBJECT_SERIALIZE(BillboardAsset)

BillboardAsset::BillboardAsset(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Data(ORVEX_NEW(BillboardData, label, label))
{
}

BillboardAsset::~BillboardAsset()
{
    BillboardData::Release(m_Data);
    m_Data = nullptr;
}

void BillboardAsset::CleanupBeforeDestroy()
{
    while (m_Listeners != nullptr)
    {
        BillboardAssetListener* listener = m_Listeners;
        // Unlinked before it is told, so the loop advances whatever the callback does.
        listener->Unlink();
        listener->OnBillboardAssetDestroyed();
    }
    // Nodes and jobs that still hold the record keep it; the asset's own
    // reference goes now, and an empty record stands in until deletion.
    BillboardData::Release(m_Data);
    // m_Data must not be null, because the other methods dereference it without a test.
    m_Data = ORVEX_NEW(BillboardData, GetMemoryLabel(), GetMemoryLabel());
    Super::CleanupBeforeDestroy();
}

void BillboardAsset::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    NotifyChanged();
}

void BillboardAsset::Reset()
{
    Super::Reset();
    BillboardData& data = MakeDataUnique();
    data.width = data.height = data.bottom = 0.0f;
    data.imageTexCoords.clear_dealloc();
    data.vertices.clear_dealloc();
    data.indices.clear_dealloc();
    // No vertices are left, so this clears the flag.
    data.UpdateDrawable();
}

void BillboardAsset::SetWidth(float width)
{
    // An unchanged value returns early, sparing a copy of a shared record and a needless
    // notification; the height and bottom setters do the same.
    if (width == m_Data->width)
        return;
    MakeDataUnique().width = width;
    NotifyChanged();
}

void BillboardAsset::SetHeight(float height)
{
    if (height == m_Data->height)
        return;
    MakeDataUnique().height = height;
    NotifyChanged();
}

void BillboardAsset::SetBottom(float bottom)
{
    if (bottom == m_Data->bottom)
        return;
    MakeDataUnique().bottom = bottom;
    NotifyChanged();
}

void BillboardAsset::SetImageTexCoords(const Vector4f* rectangles, int32_t count)
{
    // The drawable flag does not depend on the rectangles, so it is not recomputed.
    CopyInto(MakeDataUnique().imageTexCoords, rectangles, count);
}

void BillboardAsset::SetVertices(const Vector2f* vertices, int32_t count)
{
    BillboardData& data = MakeDataUnique();
    CopyInto(data.vertices, vertices, count);
    // Going from 8 vertices to 4 while an index still says 7 clears the flag until SetIndices
    // supplies fitting ones.
    data.UpdateDrawable();
}

void BillboardAsset::SetIndices(const uint16_t* indices, int32_t count)
{
    BillboardData& data = MakeDataUnique();
    CopyInto(data.indices, indices, count);
    data.UpdateDrawable();
}

// --- Shader properties -------------------------------------------------------------------

void BillboardAsset::SetMaterialProperties(const BillboardData& data, ShaderPropertySheet& sheet)
{
    const int32_t images = int32_t(data.imageTexCoords.size());
    // The extra two are the info and size vectors.
    sheet.Reserve(uint32_t(images) + 2u);
    // y is images per radian, so a view angle times y gives an image number: with 8 images, pi / 2
    // * 1.2732 = 2.
    sheet.SetVector(Name("orvex_BillboardInfo"), Vector4f(float(images), float(images) / kTwoPi, 0.0f, 0.0f));
    sheet.SetVector(Name("orvex_BillboardSize"), Vector4f(data.width, data.height, data.bottom, 0.0f));
    // With no images the array is not set at all; the count of 0 in the info vector tells the
    // shader so.
    if (images > 0)
        sheet.SetArrayProperty(Name("orvex_BillboardImageTexCoords"), kShaderPropertyVector, data.imageTexCoords.data(),
                               images);
}

void BillboardAsset::MakeMaterialProperties(ShaderPropertySheet& sheet, const Camera& camera) const
{
    // Clearing comes first and hashing last, so the hash covers exactly the properties set in
    // between.
    sheet.Clear(true);
    SetMaterialProperties(sheet);
    const BillboardCameraVectors vectors = ComputeBillboardCameraVectors(camera.GetWorldToCameraMatrix());
    const Vector3f position = camera.GetPosition();
    sheet.SetVector(Name("orvex_BillboardTangent"),
                    Vector4f(vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, 0.0f));
    sheet.SetVector(Name("orvex_BillboardNormal"),
                    Vector4f(vectors.normal.x, vectors.normal.y, vectors.normal.z, 0.0f));
    // The view angle travels in w beside the camera position.
    sheet.SetVector(Name("orvex_BillboardCameraParams"), Vector4f(position.x, position.y, position.z, vectors.angle));
    sheet.ComputeHash();
}

// --- Stored form ---------------------------------------------------------------------------

template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Must come before the reference below is taken, since it may replace m_Data; reading then
    // cannot alter a record that others hold.
    if constexpr (TransferFunction::IsReading())
        MakeDataUnique();
    BillboardData& data = *m_Data;
    transfer.Transfer(data.width, "width");
    transfer.Transfer(data.bottom, "bottom");
    transfer.Transfer(data.height, "height");
    transfer.Transfer(data.imageTexCoords, "imageTexCoords");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Version 1 stored a separate list of rotation flags; now a negative width and height mark
        // a rotated image. A flagged (0.5, 0, 0.25, 0.5) becomes (0.5, 0, -0.25, -0.5).
        if (transfer.IsOldVersion(1))
        {
            dynamic_array<bool> rotated(kMemTempAlloc);
            transfer.Transfer(rotated, "rotated");
            // The two stored lists may differ in length; surplus flags are ignored.
            const uint32_t count = std::min(rotated.size(), data.imageTexCoords.size());
            for (uint32_t i = 0; i < count; ++i)
                if (rotated[i])
                {
                    data.imageTexCoords[i].z = -data.imageTexCoords[i].z;
                    data.imageTexCoords[i].w = -data.imageTexCoords[i].w;
                }
        }
    }
    transfer.Transfer(data.vertices, "vertices");
    transfer.Transfer(data.indices, "indices");
    // An odd number of 16-bit indices can leave the stream unaligned for the field that follows.
    transfer.Align();
    transfer.Transfer(m_Material, "material");
    // The flag is not stored, so it is derived again from the arrays just read.
    if constexpr (TransferFunction::IsReading())
        data.UpdateDrawable();
}
