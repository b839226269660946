/*
 * Draws one picture per mesh tree prototype into a shared texture, using a hidden camera turned
 * like the viewing camera. Create lays out the cells and makes the texture and the camera, and
 * must run before Update has any effect. Update compares the viewing angles with those of the last
 * drawing and calls Redraw when they differ enough. Redraw clears the whole texture once and lets
 * DrawPrototype fill the cells one after another. Angles are kept in radians and converted to
 * degrees only for the pitch terms.
 */
#include "Runtime/Terrain/Trees/TreeImposter.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr float kRedrawAngle = 0.0017453292f; // 0.1 degree
constexpr float kDegreesPerRadian = 57.2957764f;
constexpr float kPi = 3.14159265358979f;

// The difference of two angles the short way round, from -pi to pi. Without the wrap a yaw passing
// from 3.1 to -3.1 would count as a turn of 6.2 instead of about 0.08.
float WrappedDifference(float a, float b)
{
    float d = std::fmod(a - b, 2.0f * kPi);
    if (d > kPi)
        d -= 2.0f * kPi;
    else if (d < -kPi)
        d += 2.0f * kPi;
    return d;
}

// The result is above 0 and at most 1. A NaN let through would spread to the total in
// LayoutTreeImposterAtlas and so to all cells.
float LayoutAspect(const TreePrototypeRenderRecord& record)
{
    const float aspect = record.billboardAspect;
    return std::isfinite(aspect) && aspect > 0.0f ? std::min(aspect, 1.0f) : 1.0f;
}

// The power of two nearest to `value` (n / 2 when it is closer to that than
// to n, the next power of two at or above it).
int32_t NearestPowerOfTwo(int32_t value)
{
    // The loop stops at 2^30, as one more shift would overflow. For 300, n is 512 and 256 is
    // closer, so 256 is returned; 384 lies halfway and gives 512; 0 gives 1.
    int32_t n = 1;
    while (n < value && n < (1 << 30))
        n <<= 1;
    return n / 2 >= 1 && value - n / 2 < n - value ? n / 2 : n;
}
} // namespace

int32_t LayoutTreeImposterAtlas(const float* aspects, int32_t count, dynamic_array<Rectf>& outRects)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        sum += aspects[i] * float(kTreeImposterCellHeight) + 1.0f;
    // The sum is limited before the cast because a float beyond the int range has no defined
    // conversion. Aspects 1 and 0.5 sum to 257 + 129 = 386, which gives a width of 512.
    const int32_t width =
        std::min(NearestPowerOfTwo(int32_t(std::min(sum + 0.5f, float(1 << 30)))), kTreeImposterMaximumWidth);
    const float texel = 1.0f / float(width);
    outRects.clear();
    float offset = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        // Shares are taken of the sum, not of the rounded width, so the cells stretch or shrink
        // together to fit the atlas. In the example above the first share is 256 / 386 = 0.663.
        const float share = float(kTreeImposterCellHeight) * aspects[i] / sum;
        // Leaves one texel free on either side, so that filtering at a cell's edge does not pick
        // up the neighbouring picture.
        outRects.push_back(Rectf(offset + texel, 0.0f, share - 2.0f * texel, 1.0f));
        offset += share;
    }
    return width;
}

// A pitch of 350 wraps to -10 and gives p 0.015 and q 0.1; a pitch of 65 gives x 0.5, so q is 0.5,
// and p 0.577.
void ComputeTreeImposterPitchTerms(float degrees, float& outP, float& outQ)
{
    float a = degrees;
    while (a > 90.0f)
        a -= 360.0f;
    outP = 1.0f - std::cos(a / kDegreesPerRadian);
    float s = 0.0f;
    if (std::fabs(a) >= 40.0f)
    {
        const float x = std::clamp((std::fabs(a) - 40.0f) / 50.0f, 0.0f, 1.0f);
        s = 3.0f * x * x - 2.0f * x * x * x;
    }
    outQ = std::max(s, 0.1f);
}

void TreeImposter::Create(TreeDatabase& database)
{
    // Makes a repeated Create release the earlier camera and texture first.
    Destroy();
    // Kept without ownership and read again at each redraw, so the database must outlive this
    // object or Destroy must be called first.
    m_Database = &database;
    const auto& records = database.GetRenderRecords();
    dynamic_array<float> aspects(kMemTempAlloc);
    // Records of other kinds get a cell too, which keeps a record index valid as an index into
    // m_Areas.
    for (const TreePrototypeRenderRecord& record : records)
        aspects.push_back(LayoutAspect(record));
    m_Width = LayoutTreeImposterAtlas(aspects.data(), int32_t(aspects.size()), m_Areas);

    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemTerrain, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(m_Width);
    texture->SetHeight(kTreeImposterCellHeight);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(1);
    texture->SetMipMap(true);
    texture->SetMipMapBias(-1.0f);
    texture->SetSRGBReadWrite(false);
    texture->AwakeAfterLoad(4);
    m_Textures[1] = texture;
    // Destroy uses the id to find out whether the texture still exists.
    m_TextureIDs[1] = texture->GetInstanceID();
    m_Current = 1;

    const char* classes[] = {"Transform", "Camera", nullptr};
    m_CameraObject = CreateGameObjectWithFlags(CoreString("Imposter Camera"), true, kHideAndDontSave, classes);
    m_CameraObjectID = m_CameraObject->GetInstanceID();
    m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    m_Camera->SetOrthographic(true);
    m_Camera->SetClearFlags(2);
    m_Camera->GetSettings().backGroundColor = ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f);
    m_Camera->SetCullingMask(0);
    // The camera stays disabled with an empty culling mask: Redraw uses it by hand and
    // DrawPrototype issues the draws itself.
    m_Camera->SetEnabled(false);
    m_Camera->SetTargetTexture(texture);
    m_Drawn = false;
    m_CameraToWorld.SetIdentity();
}

bool TreeImposter::Update(const Camera& camera)
{
    if (m_Camera == nullptr || m_Database == nullptr)
        return false;
    const GameObject* owner = camera.GetGameObjectPtr();
    const auto* transform = owner != nullptr ? static_cast<const Transform*>(owner->QueryTransform()) : nullptr;
    const Vector3f euler =
        transform != nullptr ? QuaternionToEuler(transform->GetRotation(), kOrderZXY) : Vector3f(0, 0, 0);
    RenderTexture* texture = GetTexture();
    // A texture that is no longer created has lost its pictures, so it is redrawn even if the
    // camera stands still. The angles compared are those of the last drawing, not of the last
    // call, so a slow turn adds up until it passes the limit.
    if (texture != nullptr && texture->IsCreated() && m_Drawn &&
        std::fabs(WrappedDifference(m_Pitch, euler.x)) < kRedrawAngle &&
        std::fabs(WrappedDifference(m_Yaw, euler.y)) < kRedrawAngle)
        return false;
    Redraw(euler.x, euler.y);
    return false;
}

void TreeImposter::Redraw(float pitch, float yaw)
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_Pitch = pitch;
    m_Yaw = yaw;
    m_Drawn = true;
    ++m_Redraws;
    auto* transform = static_cast<Transform*>(m_CameraObject->QueryTransform());
    transform->SetRotation(EulerToQuaternion(Vector3f(pitch, yaw, 0.0f), kOrderZXY));
    // Read after the rotation is set. DrawPrototype later moves the camera but never turns it, so
    // the axes hold for all cells; the translation does not.
    m_CameraToWorld = m_Camera->GetCameraToWorldMatrix();

    RenderManager& renderManager = GetRenderManager();
    // The current camera, its stack and the render target belong to whoever is rendering now and
    // are put back at the end.
    Camera* savedCamera = renderManager.GetCurrentCamera();
    CameraStackState* savedStack = renderManager.GetCurrentCameraStack();
    RenderTexture* savedTarget = GetActiveRenderTexture(0);

    RenderTexture* texture = GetTexture();
    if (!texture->IsCreated())
        texture->Create();
    m_Camera->SetTargetTexture(texture);
    // The last DrawPrototype left the viewport on its own cell and other clear flags, so both are
    // reset here; otherwise the clear would not cover the whole atlas.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    m_Camera->SetClearFlags(2);
    renderManager.SetCurrentCamera(m_Camera, nullptr);
    if (ShadingContext* context = ShadingContext::GetGlobal())
        m_Camera->SetCameraShaderProps(*context, kRenderFlagSetRenderTarget);
    m_Camera->Clear();

    const auto& records = m_Database->GetRenderRecords();
    for (size_t i = 0; i < records.size() && i < m_Areas.size(); ++i)
        DrawPrototype(records[i], m_Areas[i]);

    renderManager.SetCurrentCamera(savedCamera, savedStack);
    RenderTexture::SetActive(savedTarget);
}

// A record that returns early leaves its cell as Redraw cleared it.
void TreeImposter::DrawPrototype(const TreePrototypeRenderRecord& record, const Rectf& area)
{
    Mesh* mesh = record.mesh.Resolve();
    if (record.kind != kTreePrototypeMesh || mesh == nullptr)
        return;
    bool anyImposter = false;
    for (const PPtr<Material>& material : record.imposterMaterials)
        anyImposter = anyImposter || material.Resolve() != nullptr;
    if (!anyImposter)
        return;
    const float w = record.billboardWidth;
    const float h = record.billboardHeight;
    auto* transform = static_cast<Transform*>(m_CameraObject->QueryTransform());
    const Vector3f forward = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    // Aims at the middle of the tree's height from a distance of 2(w + h). With w 4, h 6 and top 6
    // that is the point (0, 3, 0) from 20 away. The view is orthographic, so the distance does not
    // change the picture's size.
    transform->SetPosition(Vector3f(0.0f, record.billboardTop - h / 2.0f, 0.0f) - forward * (2.0f * (w + h)));
    m_Camera->SetClearFlags(4);
    m_Camera->SetNormalizedViewportRect(area);
    // A tree of w 4 and h 6 gets a view 4 wide and 6 high; one of w 6 and h 4 gets a square of 6,
    // which FillBillboardMesh matches by padding its quad.
    m_Camera->SetAspect(std::min(w / h, 1.0f));
    m_Camera->SetOrthographicSize(std::max(w, h) / 2.0f);
    ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr)
        return;
    m_Camera->SetCameraShaderProps(*context, kRenderFlagSetRenderTarget);
    // The mesh is drawn unscaled; prefab and instance scales are applied to the quads in
    // FillBillboardMesh.
    Matrix4x4f identity;
    for (size_t i = 0; i < record.imposterMaterials.size(); ++i)
    {
        Material* material = record.imposterMaterials[i].Resolve();
        // Material i belongs to submesh i, so materials beyond the last submesh have nothing to
        // draw.
        if (material == nullptr || i >= mesh->GetSubMeshCount())
            continue;
        for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
        {
            if (!material->GetShaderPassEnabled(material->GetPassName(pass).c_str()))
                continue;
            const int32_t channels = material->SetPass(pass, *context, 0, 0);
            if (channels != -1)
                DrawUtil::DrawMesh(uint32_t(channels), *mesh, identity, int32_t(i));
        }
    }
}

// Uses the pitch of the last drawing, so the terms agree with the pictures in the atlas. Before
// the first drawing the pitch counts as 0, giving p 0 and q 0.1.
void TreeImposter::GetPitchTerms(float& outP, float& outQ) const
{
    ComputeTreeImposterPitchTerms(m_Drawn ? m_Pitch * kDegreesPerRadian : 0.0f, outP, outQ);
}

void TreeImposter::Destroy()
{
    // Only what is still alive: the engine's clean-up may have destroyed
    // the hidden camera or the atlas already.
    if (m_CameraObject != nullptr && InstanceIDToObject(m_CameraObjectID) == m_CameraObject)
        DestroyObjectHighLevel(m_CameraObject, true);
    m_CameraObject = nullptr;
    m_CameraObjectID = 0;
    // The camera is a component of the object destroyed above, so only the pointer is cleared.
    m_Camera = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        // Looking up the id and comparing pointers tells whether the texture is alive without
        // touching memory that may be gone.
        if (m_Textures[i] != nullptr && InstanceIDToObject(m_TextureIDs[i]) == m_Textures[i])
            DestroyAndFreeObject(m_Textures[i]);
        m_Textures[i] = nullptr;
        m_TextureIDs[i] = 0;
    }
    m_Areas.clear();
    m_Database = nullptr;
    // Makes the first Update after another Create draw the atlas, whatever the angles.
    m_Drawn = false;
}
