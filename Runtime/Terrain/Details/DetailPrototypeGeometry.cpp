// The detail prototypes' source geometry and the atlas of their textures:
// SetupPrototypes, RefreshPrototypes and the loading side's
// SetupPreloadedAtlas of DetailDatabase (DetailDatabase.h).

#include <algorithm>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Both packing paths use this limit, the loading one and the main thread's.
constexpr int32_t kAtlasMaximumSize = 2048;

// The quad of a texture prototype.
const Vector3f kQuadVertices[4] = {{-0.5f, 0.0f, 0.0f}, {-0.5f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}};
// The coordinates cover the whole texture at first. MapTextureCoordinates later squeezes them into
// the prototype's atlas rectangle.
const Vector2f kQuadUVs[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
// The two bottom corners are darker and have alpha 0, the two top ones are white with alpha 255.
// ModulateColor multiplies these in, so a quad's bottom alpha stays 0 whatever the prototype's dry
// and healthy colours are.
const uint8_t kQuadColors[4][4] = {{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// Gives null for ID 0, for an object that is not found and for one of another type. The type check
// is what makes the static_cast valid.
template<class T>
T* ResolveAs(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// Empty vertices are the mark of an unusable prototype: DrawsInMode then skips it while counting
// and building.
void ClearPrototypeGeometry(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// The mesh path's checks; the slot's texture when they pass.
bool SetupMeshPrototype(DetailPrototype& prototype, const GameObject& prefab, Texture2D*& slot)
{
    // The prefab must have a renderer with exactly one material, because a prototype has a single
    // texture slot in the atlas.
    const auto* renderer = static_cast<const Renderer*>(prefab.QueryComponentByType(Renderer::GetTypeStatic()));
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return false;
    Material* material = ResolveAs<Material>(renderer->GetMaterial(0).GetInstanceID());
    if (material == nullptr)
        return false;
    const auto* filter = static_cast<const MeshFilter*>(prefab.QueryComponentByType(MeshFilter::GetTypeStatic()));
    const Mesh* mesh = filter != nullptr ? ResolveAs<Mesh>(filter->GetSharedMesh().GetInstanceID()) : nullptr;
    if (mesh == nullptr)
        return false;
    const uint32_t count = mesh->GetVertexCount();
    const VertexData& data = mesh->GetVertexData();
    if (count == 0 || !data.HasChannel(kVertexChannelPosition) || !mesh->HasChannelForScripts(kVertexChannelTexCoord0))
        return false;
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    if (triangles.empty())
        return false;
    // Game data: an index past the vertices makes no geometry.
    for (int32_t index : triangles)
        if (index < 0 || uint32_t(index) >= count || index > 0xFFFF)
            return false;
    // Writing starts only after every check has passed. A false return therefore leaves the
    // prototype as it was, and SetupPrototypes does the clearing.
    prototype.vertices.resize_uninitialized(count);
    mesh->ReadPositions(prototype.vertices.data());
    prototype.colors.resize_uninitialized(count);
    if (data.HasChannel(kVertexChannelColor))
        mesh->ReadColors32(prototype.colors.data());
    else
        std::fill(prototype.colors.begin(), prototype.colors.end(), ColorRGBA32(255, 255, 255, 255));
    // One normal per vertex is stored even if the mesh has none, so BuildPatchMesh finds a
    // matching count and turns them with the object.
    prototype.normals.resize_uninitialized(count);
    if (mesh->HasChannelForScripts(kVertexChannelNormal))
        mesh->GetArrayFromChannel(kVertexChannelNormal, kVertexFormatFloat, 3, prototype.normals.data());
    else
        std::fill(prototype.normals.begin(), prototype.normals.end(), Vector3f(0.0f, 1.0f, 0.0f));
    prototype.uvs.resize_uninitialized(count);
    mesh->GetArrayFromChannel(kVertexChannelTexCoord0, kVertexFormatFloat, 2, prototype.uvs.data());
    // Narrowing to 16 bits loses nothing, as larger indices were refused above.
    prototype.triangles.resize_uninitialized(triangles.size());
    for (uint32_t i = 0; i < triangles.size(); ++i)
        prototype.triangles[i] = uint16_t(triangles[i]);
    // A missing or different kind of texture does not fail the prototype. The geometry is kept and
    // the slot stays null, which the atlas code has to accept.
    Texture* texture = material->GetTexture(FastPropertyName("_MainTex").index);
    slot = texture != nullptr && texture->IsDerivedFrom(Texture2D::GetTypeStatic()) ? static_cast<Texture2D*>(texture)
                                                                                    : nullptr;
    return true;
}

void SetupQuadPrototype(DetailPrototype& prototype)
{
    prototype.vertices.resize_uninitialized(4);
    prototype.uvs.resize_uninitialized(4);
    prototype.colors.resize_uninitialized(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        prototype.vertices[i] = kQuadVertices[i];
        prototype.uvs[i] = kQuadUVs[i];
        prototype.colors[i] = ColorRGBA32(kQuadColors[i][0], kQuadColors[i][1], kQuadColors[i][2], kQuadColors[i][3]);
    }
    prototype.triangles.resize_uninitialized(6);
    std::copy(kQuadTriangles, kQuadTriangles + 6, prototype.triangles.begin());
}

// 1 when any slot's texture is stored in sRGB.
int32_t SlotsStoredColorSpace(Texture2D* const* slots, uint32_t count)
{
    // The atlas has a single colour space setting, so one sRGB source decides it for all slots.
    // Null slots are passed over, and an empty list gives 0.
    for (uint32_t i = 0; i < count; ++i)
        if (slots[i] != nullptr && slots[i]->GetStoredColorSpace() == 1)
            return 1;
    return 0;
}

Rectf AtlasRectToRect(const TextureAtlasRect& rect)
{
    return Rectf(rect.x, rect.y, rect.width, rect.height);
}
} // namespace

// The array must have one slot per prototype. Geometry is rebuilt from its source each time, which
// resets the texture coordinates of every usable prototype to their unmapped values;
// MapTextureCoordinates relies on that.
void DetailDatabase::SetupPrototypes(Texture2D** slots)
{
    for (uint32_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        slots[i] = nullptr;
        const GameObject* prefab = ResolveAs<GameObject>(prototype.prototype.GetInstanceID());
        bool made = false;
        // A prototype that asks for a mesh but has no prefab does not fall back to the quad; it
        // ends up cleared.
        if (prototype.usePrototypeMesh != 0 && prefab != nullptr)
            made = SetupMeshPrototype(prototype, *prefab, slots[i]);
        else if (prototype.usePrototypeMesh == 0)
            if (Texture2D* texture = ResolveAs<Texture2D>(prototype.prototypeTexture.GetInstanceID()))
            {
                SetupQuadPrototype(prototype);
                slots[i] = texture;
                made = true;
            }
        // The slot is reset together with the geometry, so an unusable prototype brings no texture
        // into the atlas.
        if (!made)
        {
            ClearPrototypeGeometry(prototype);
            slots[i] = nullptr;
        }
    }
}

// Changes the coordinates in place, so it may run only once after SetupPrototypes. For a rectangle
// with x = 0.5 and width 0.25, u = 1 becomes 0.75; a second pass would move it to 0.6875.
void DetailDatabase::MapTextureCoordinates(const Rectf* rects, uint32_t count)
{
    for (uint32_t i = 0; i < m_DetailPrototypes.size() && i < count; ++i)
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
            uv = Vector2f(rects[i].x + uv.x * rects[i].width, rects[i].y + uv.y * rects[i].height);
}

// Returns true only when the preloaded atlas is in use and the coordinates are mapped, so that no
// packing is left to do. An instance ID other than 0 means that the atlas is not one still waiting
// to be adopted.
bool DetailDatabase::AdoptPreloadedAtlas()
{
    if (m_AtlasTexture == nullptr || m_AtlasTexture->GetInstanceID() != 0)
        return false;
    FinishGeneratedTexture(*m_AtlasTexture);
    // The rectangles go by position: for another prototype list (changed
    // since the load) the main thread packs again into the adopted atlas.
    const bool matches = m_PreloadRects.size() == m_DetailPrototypes.size() && !m_PreloadRects.empty();
    if (matches)
        MapTextureCoordinates(m_PreloadRects.data(), m_PreloadRects.size());
    // The rectangles serve one adoption only and are freed whether or not they matched.
    m_PreloadRects.clear_dealloc();
    if (!matches)
        return false;
    FinishAtlasTexture(*m_AtlasTexture, false);
    return true;
}

// Rebuilds the geometry first and then maps it, either through the preloaded rectangles or through
// a new packing. The order matters even for a preloaded atlas, since mapping needs fresh
// coordinates.
void DetailDatabase::RefreshPrototypes()
{
    const uint32_t count = m_DetailPrototypes.size();
    dynamic_array<Texture2D*> slots(kMemTempAlloc);
    slots.resize_with_value(count, nullptr);
    SetupPrototypes(slots.data());
    if (AdoptPreloadedAtlas())
    {
        m_PrototypesDirty = false;
        return;
    }
    if (m_AtlasTexture == nullptr)
    {
        m_AtlasTexture = CreateGeneratedTexture(true);
        if (m_AtlasTexture != nullptr)
        {
            // The small texture gives the atlas a valid form before PackTextures is asked to fill
            // it.
            m_AtlasTexture->InitTexture(2, 2, kTexFormatARGB32, kTextureCreateMipMap);
            FinishGeneratedTexture(*m_AtlasTexture);
        }
    }
    dynamic_array<TextureAtlasRect> packed(kMemTempAlloc);
    packed.resize_with_value(count, TextureAtlasRect());
    if (m_AtlasTexture != nullptr)
    {
        m_AtlasTexture->SetStoredColorSpace(SlotsStoredColorSpace(slots.data(), count));
        // A failed packing keeps the old atlas: every prototype then takes
        // the empty rectangle, so nothing reads a stale one.
        if (!PackTextures(*m_AtlasTexture, kAtlasMaximumSize, slots.data(), int32_t(count), packed.data(), 0, true,
                          false))
            std::fill(packed.begin(), packed.end(), TextureAtlasRect());
    }
    dynamic_array<Rectf> rects(kMemTempAlloc);
    rects.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        rects[i] = AtlasRectToRect(packed[i]);
    // After a failed packing the rectangles are empty, so all coordinates collapse to one point.
    MapTextureCoordinates(rects.data(), count);
    // Cleared whatever the packing returned, so a failure is not repeated on every render.
    m_PrototypesDirty = false;
}

// Packs the atlas ahead of RefreshPrototypes, using the thread-safe object lookup. Each early
// return leaves m_AtlasTexture as it was, so RefreshPrototypes then does the packing itself.
void DetailDatabase::SetupPreloadedAtlas()
{
    const uint32_t count = m_PreloadTextureAtlasData.size();
    // One texture per prototype, applied by position: another length is
    // left to the main thread.
    if (count == 0 || count != m_DetailPrototypes.size() || m_AtlasTexture != nullptr)
        return;
    dynamic_array<Texture2D*> textures(kMemTempAlloc);
    textures.resize_with_value(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        // One missing texture gives up the whole atlas, because the rectangles are matched to
        // prototypes by position.
        Object* object = InstanceIDToObjectThreadSafe(m_PreloadTextureAtlasData[i].GetInstanceID(), true);
        if (object == nullptr || !object->IsDerivedFrom(Texture2D::GetTypeStatic()))
            return;
        textures[i] = static_cast<Texture2D*>(object);
    }
    Texture2D* atlas = CreateGeneratedTexture(false);
    if (atlas == nullptr)
        return;
    atlas->SetHideFlags(kHideAndDontSave);
    atlas->SetStoredColorSpace(SlotsStoredColorSpace(textures.data(), count));
    dynamic_array<TextureAtlasRect> packed(kMemTempAlloc);
    packed.resize_with_value(count, TextureAtlasRect());
    if (!PackTextures(*atlas, kAtlasMaximumSize, textures.data(), int32_t(count), packed.data(), 0, false, false))
    {
        // This atlas was created with false and not finished, so it takes a different destroy call
        // from registered objects.
        DestroyUnregisteredTexture(atlas);
        return;
    }
    m_PreloadRects.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        m_PreloadRects[i] = AtlasRectToRect(packed[i]);
    // Set last, after the rectangles are filled, so AdoptPreloadedAtlas does not see an atlas
    // without its rectangles when a packing succeeds.
    m_AtlasTexture = atlas;
}

// Replaces the earlier list. A null array or a count of zero or less leaves it empty, and
// SetupPreloadedAtlas then does nothing.
void DetailDatabase::SetPreloadTextureAtlasData(const PPtr<Texture2D>* textures, int32_t count)
{
    m_PreloadTextureAtlasData.clear();
    for (int32_t i = 0; textures != nullptr && i < count; ++i)
        m_PreloadTextureAtlasData.push_back(textures[i]);
}
