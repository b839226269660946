/*
 * Builds a sprite's geometry from a texture rectangle, answers bounds, UV and padding queries from
 * it, and tracks who is drawing the sprite. CreateFromTexture sets the rectangle, pivot offset and
 * scale before it generates the mesh, because the generators take all three; the queries later
 * combine those fields with the texture rectangle it leaves in the render data. Before drawing,
 * PrepareRenderingData refreshes whatever was marked dirty. Users sit in an intrusive doubly
 * linked list headed by the sprite, which is emptied with a callback per user on cleanup or
 * destruction.
 */
#include "Runtime/Meshes/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/Texture2D.h"

ORVEX_IMPLEMENT_CLASS(Sprite, 213)

void SpriteUserNode::Unlink()
{
    // An unlinked node is left alone, so AddUser and the node's destructor can call this
    // unconditionally.
    if (m_Sprite == nullptr)
        return;
    // A node without a predecessor is the head, so the sprite's own pointer has to move on.
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        m_Sprite->m_FirstUser = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
    m_Sprite = nullptr;
}

Sprite::~Sprite()
{
    // Usually finds nothing after CleanupBeforeDestroy; it catches sprites destroyed without it
    // and users linked since.
    DetachUsers();
}

void Sprite::AddUser(SpriteUserNode& node)
{
    // Must precede the reads of m_FirstUser: if the node already heads this list, unlinking
    // changes the head. It also clears m_Prev, as a new head requires.
    node.Unlink();
    node.m_Sprite = this;
    node.m_Next = m_FirstUser;
    if (m_FirstUser != nullptr)
        m_FirstUser->m_Prev = &node;
    m_FirstUser = &node;
}

uint32_t Sprite::GetUserCount() const
{
    uint32_t count = 0;
    for (const SpriteUserNode* node = m_FirstUser; node != nullptr; node = node->m_Next)
        ++count;
    return count;
}

void Sprite::DetachUsers()
{
    // A user may link other nodes while it hears; take the head each time.
    while (SpriteUserNode* node = m_FirstUser)
    {
        // Unlinked before the callback, so each round shortens the list even if the user does
        // nothing, and the user is free to link the node to another sprite.
        node->Unlink();
        node->GetUser().OnSpriteDestroyed(*this);
    }
}

AABB Sprite::GetBounds(const Vector2f& extraOffset, bool flipX, bool flipY) const
{
    const float ppu = m_PixelsToUnits;
    // Negated so that NaN fails as well as zero and negative values.
    if (!(ppu > 0.0f) || !std::isfinite(ppu))
        return AABB(Vector3f(extraOffset.x, extraOffset.y, 0.0f), Vector3f(0.0f, 0.0f, 0.1f));
    // The offset runs from the rectangle's centre to the pivot, so subtracting it puts the pivot
    // at the origin. A 200 pixel wide sprite at 100 pixels per unit with its pivot at the left
    // edge has offset -100: cx is 1, hx is 1, and the box spans 0 to 2.
    const float cx = extraOffset.x - m_Offset.x / ppu;
    const float cy = extraOffset.y - m_Offset.y / ppu;
    const float hx = m_Rect.width / (2.0f * ppu);
    const float hy = m_Rect.height / (2.0f * ppu);
    float x0 = cx - hx, x1 = cx + hx, y0 = cy - hy, y1 = cy + hy;
    // Negating swaps the ends, so they are exchanged to keep x0 below x1: 0 to 2 becomes -2 to 0.
    // The extra offset is already included and is mirrored too.
    if (flipX)
    {
        const float t = x0;
        x0 = -x1;
        x1 = -t;
    }
    if (flipY)
    {
        const float t = y0;
        y0 = -y1;
        y1 = -t;
    }
    MinMaxAABB box;
    box.Encapsulate(Vector3f(x0, y0, -0.1f));
    box.Encapsulate(Vector3f(x1, y1, 0.1f));
    return box.ToAABB();
}

void MarkAllSpritesDirty()
{
    const RuntimeTypeRecord* types[1] = {&Sprite::GetTypeStatic()};
    Object::VisitObjectsOfTypes(
        types, 1, false,
        [](Object* object, void*)
        {
            SpriteRenderData& rd = static_cast<Sprite*>(object)->GetRenderData();
            rd.uvDirty = true;
            rd.buffersDirty = true;
        },
        nullptr);
}

void ExtractMeshOutline(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t positionStride,
                        uint32_t vertexCount, dynamic_array<Vector2f>& outPath)
{
    outPath.clear();
    struct Edge
    {
        uint16_t start, end;
        uint32_t count;
    };
    std::vector<Edge> edges;
    std::unordered_map<uint32_t, size_t> byKey;
    // One or two indices left over after the last whole triangle are ignored.
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint16_t corners[3] = {indices[t], indices[t + 1], indices[t + 2]};
        for (int k = 0; k < 3; ++k)
        {
            const uint16_t a = corners[k];
            const uint16_t b = corners[(k + 1) % 3];
            // The smaller index goes in the high half, so 2 to 5 and 5 to 2 both give 0x00020005
            // and count as one edge.
            const uint32_t key = a > b ? (uint32_t(b) << 16) | a : (uint32_t(a) << 16) | b;
            const auto found = byKey.find(key);
            if (found == byKey.end())
            {
                byKey.emplace(key, edges.size());
                // The direction first seen is stored; a boundary edge, seen once, therefore keeps
                // its triangle's winding, which the chaining below follows.
                edges.push_back({a, b, 1});
            }
            else
                ++edges[found->second].count;
        }
    }
    std::vector<Edge> boundary;
    // For triangles 0,1,2 and 0,2,3 the diagonal is counted twice and dropped, leaving 0-1, 1-2,
    // 2-3 and 3-0. The start index is checked because its position is read below.
    for (const Edge& edge : edges)
        if (edge.count == 1 && edge.start < vertexCount)
            boundary.push_back(edge);
    // Each slot receives an edge that starts where the previous one ends. When none does, the loop
    // is closed and the edge already there begins the next one. The search is quadratic in the
    // number of boundary edges.
    for (size_t j = 1; j < boundary.size(); ++j)
        for (size_t k = j; k < boundary.size(); ++k)
            if (boundary[k].start == boundary[j - 1].end)
            {
                std::swap(boundary[j], boundary[k]);
                break;
            }
    for (const Edge& edge : boundary)
    {
        float p[2];
        // Copied bytewise, since the stride need not keep the floats aligned; only x and y are
        // taken.
        std::memcpy(p, positions + size_t(edge.start) * positionStride, sizeof(p));
        outPath.push_back(Vector2f(p[0], p[1]));
    }
}

void Sprite::CreateFromTexture(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                               uint32_t extrude, int32_t meshType, const Vector4f& border, float detail, bool isPolygon,
                               Polygon2D* outline)
{
    const bool hasOutline = outline != nullptr && outline->GetPathCount() > 0;
    // A supplied outline lifts the size limit; without one, a rectangle 31 pixels wide is not
    // traced.
    const bool tight = meshType == 1 && (hasOutline || (rect.width >= 32.0f && rect.height >= 32.0f));
    const bool readable = texture != nullptr && texture->GetTextureData() != nullptr && texture->GetIsReadable();

    m_Rect = rect;
    m_Pivot = pivot;
    // Pixels from the rectangle's centre to the pivot: width 100 and pivot 0.25 give -25.
    m_Offset.x = (rect.x + rect.width * pivot.x) - (rect.width * 0.5f + rect.x);
    m_Offset.y = (rect.y + rect.height * pivot.y) - (rect.height * 0.5f + rect.y);
    // A scale that is zero, negative or NaN leaves the previous one in place.
    if (pixelsToUnits > 0.0f)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture;

    if (isPolygon || (tight && readable))
    {
        Rectf bounds(0.0f, 0.0f, rect.width, rect.height);
        // Capped before narrowing to a byte, where 300 would wrap to 44; m_Extrude keeps the full
        // value.
        m_RD.GenerateTightMesh(rect, m_Offset, m_PixelsToUnits, detail, uint8_t(std::min<uint32_t>(extrude, 255)),
                               bounds, isPolygon, outline);
        // The bounds are relative to the rectangle's corner, so its position is added to get
        // texture pixels.
        m_RD.textureRect = Rectf(bounds.x + rect.x, bounds.y + rect.y, bounds.width, bounds.height);
        m_RD.settingsRaw |= SpriteRenderData::kSettingTightMesh;
    }
    else
    {
        m_RD.GenerateRectMesh(rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = m_Rect;
        // Here the flag follows the requested type, not the mesh built: a 16 × 16 sprite of mesh
        // type 1 gets the rectangle mesh with the flag set.
        if ((meshType & 1) != 0)
            m_RD.settingsRaw |= SpriteRenderData::kSettingTightMesh;
        else
            m_RD.settingsRaw &= ~uint32_t(SpriteRenderData::kSettingTightMesh);
    }
    // Zero for the rectangle mesh; GetPadding depends on it.
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // A rectangle 100 wide whose texture rectangle is 80 wide at offset 5 has 5 on the left and 15
    // on the right.
    return Vector4f(o.x, o.y, m_Rect.width - (tr.width + o.x), m_Rect.height - (tr.height + o.y));
}

Vector4f Sprite::GetOuterUV() const
{
    const Texture2D* texture = m_RD.texture.Resolve();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    float tx, ty;
    texture->GetTexelSize(tx, ty);
    const Rectf& tr = m_RD.textureRect;
    return Vector4f(tr.x * tx, tr.y * ty, (tr.x + tr.width) * tx, (tr.y + tr.height) * ty);
}

Vector4f Sprite::GetInnerUV() const
{
    const Texture2D* texture = m_RD.texture.Resolve();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    float tx, ty;
    texture->GetTexelSize(tx, ty);
    const Rectf& tr = m_RD.textureRect;
    const Vector4f p = GetPadding();
    const Vector4f& b = m_Border;
    // Borders are measured from the sprite rectangle, whose padding the texture rectangle has
    // already lost, so only the difference is inset: border 10 with padding 4 moves 6 pixels in. A
    // border smaller than the padding lands outside the texture rectangle.
    return Vector4f((tr.x + b.x - p.x) * tx, (tr.y + b.y - p.y) * ty, (tr.x + tr.width - (b.z - p.z)) * tx,
                    (tr.y + tr.height - (b.w - p.w)) * ty);
}

bool Sprite::OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices,
                              uint32_t indexCount)
{
    ORVEX_REPORT_RETURN(vertexCount <= kMaxVertices, kLogModeError, GetInstanceID(), false,
                        "Vertex array is too large. A sprite mesh may not have more than %d vertices.",
                        int32_t(kMaxVertices));
    ORVEX_REPORT_RETURN(indexCount % 3 == 0, kLogModeError, GetInstanceID(), false,
                        "Invalid triangle index count. The number of supplied triangle indices must be a multiple of "
                        "3.");
    // An empty index list passes; with no vertices, any index at all fails.
    for (uint32_t i = 0; i < indexCount; ++i)
        ORVEX_REPORT_RETURN(indices[i] < vertexCount, kLogModeError, GetInstanceID(), false,
                            "Invalid triangle index array. Some indices are referencing out of bounds vertices. "
                            "IndexCount: %d, VertexCount: %d.",
                            int32_t(indexCount), int32_t(vertexCount));
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        // Written so that NaN fails too.
        const bool inside = v.x >= 0.0f && v.y >= 0.0f && v.x <= m_Rect.width && v.y <= m_Rect.height;
        ORVEX_REPORT_RETURN(inside, kLogModeError, GetInstanceID(), false,
                            "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).",
                            double(m_Rect.width), double(m_Rect.height));
    }
    const Vector2f& atlas = m_RD.atlasRectOffset;
    // An atlas offset of -1 in both components counts as unset, and the pivot offset is used
    // instead.
    const Vector2f a = atlas.x != -1.0f || atlas.y != -1.0f ? atlas : m_Offset;
    // Scale, then the pivot's place in texture pixels: with x 10, width 100 and offset -25 it is
    // 10 + 50 - 25 = 35.
    m_RD.uvTransform = Vector4f(m_PixelsToUnits, m_Rect.x + m_Rect.width * 0.5f + a.x, m_PixelsToUnits,
                                m_Rect.y + m_Rect.height * 0.5f + a.y);
    m_RD.SetVertices(vertices, vertexCount, m_Pivot, Vector2f(m_Rect.width, m_Rect.height), m_PixelsToUnits);
    m_RD.SetIndices(indices, indexCount);
    return true;
}

void Sprite::GeneratePhysicsShape(float detail, uint8_t alphaTolerance, bool holeDetection, int32_t extrude,
                                  Polygon2D& target) const
{
    // The tracing arguments are ignored for a polygon. Mesh positions are passed on unscaled,
    // unlike the traced points below, and a missing mesh hands over an empty path.
    if (m_IsPolygon)
    {
        dynamic_array<Vector2f> path;
        const SharedMeshData* mesh = m_RD.GetMeshData();
        if (mesh != nullptr && mesh->m_VertexData.HasChannel(kVertexChannelPosition))
        {
            const StridedPointer positions = mesh->m_VertexData.GetChannelDataPointer(kVertexChannelPosition);
            ExtractMeshOutline(reinterpret_cast<const uint16_t*>(mesh->m_IndexBuffer.data()),
                               mesh->m_IndexBuffer.size() / 2, positions.address, positions.stride,
                               mesh->m_VertexData.GetVertexCount(), path);
        }
        target.SetPoints(path.data(), path.size());
        return;
    }
    const uint32_t usedExtrude = extrude < 0 ? m_Extrude : uint32_t(extrude);
    // The outline worker takes paths already in the target as its source.
    target.Clear();
    GenerateSpriteOutlineMesh(m_RD.texture.Resolve(), m_PixelsToUnits, m_Rect, m_Offset, detail, alphaTolerance,
                              holeDetection, usedExtrude, true, true, &target, nullptr, nullptr, nullptr);
    // Traced points are in pixels: at 100 pixels per unit, 50 becomes 0.5. Each path is a copy, so
    // it has to be set back after scaling.
    const float scale = 1.0f / m_PixelsToUnits;
    for (size_t i = 0; i < target.GetPathCount(); ++i)
    {
        Polygon2D::TPath path = target.GetPath(i);
        for (Vector2f& point : path)
            point = point * scale;
        target.SetPath(int32_t(i), path);
    }
}

void Sprite::PrepareRenderingData()
{
    // UVs go first so that the buffers are made from current ones; CreateGpuBuffers is called even
    // when the UVs were clean.
    if (m_RD.uvDirty)
        m_RD.UpdateUVs(false, m_Pivot, m_Rect);
    m_RD.CreateGpuBuffers();
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls is the stored layout, so moving one changes how existing data is
    // read.
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    // The bool before this takes less than a full word, so the stream is realigned before the
    // render data.
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    // Checked only when reading, once the render data is complete. A fault costs the sprite its
    // mesh but not its rectangle, pivot or other fields.
    if constexpr (TransferFunction::IsReading())
    {
        if (const char* fault = m_RD.FindMeshFault())
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "corrupt sprite '%s' in '%s': its mesh has %s; it is emptied",
                         GetName(), transfer.GetCachedReader().GetPathName(), fault);
            m_RD.ResetMesh();
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Sprite)

void Sprite::CleanupBeforeDestroy()
{
    // Users are told while the render data is still intact, and the base class is cleaned up last.
    DetachUsers();
    m_RD.Clear();
    NamedObject::CleanupBeforeDestroy();
}
