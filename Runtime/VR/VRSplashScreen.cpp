/*
 * Runs the splash as a small state machine that Update advances: the first call builds the quad
 * and starts the timer, later calls turn the root toward the gaze, hide it and finally end. The
 * camera, root and quad are plain pointers into the scene, dropped in End, and a null camera then
 * marks the splash as over. The material and the mesh copy are kept as instance ids instead, for
 * the destructor to look up. The follow blend and its speed carry over from step to step.
 */
#include "Runtime/VR/VRSplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRServices.h"

namespace
{
constexpr float kRadiansToDegrees = 57.2957763671875f;
constexpr float kFollowAngle = 7.5f;
// Blend speed gained per second beyond kFollowAngle; below that angle the same number is
// multiplied by the angle to slow down.
constexpr float kFollowAcceleration = 0.05f;
// Caps both the blend and the size of its speed, so one blended follow step closes at most a
// twentieth of the gap.
constexpr float kFollowLimit = 0.05f;
constexpr uint32_t kClearToColor = 2;
constexpr const char* kBuiltinSplashImage = "OrvexSplash-cube.png";
constexpr const char* kSplashShader = "Hidden/Internal-GUITexture";
// The layer's place in front of the viewer.
constexpr float kLayerDistance = 3.0f;
constexpr int32_t kRollFreeOrder = kOrderZXY;

Transform* TransformOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

Camera* CameraOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()))
                                 : nullptr;
}

Texture* PlayerSettingsSplashImage()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return nullptr;
    // The stored reference is re-typed to Texture through its instance id before it is resolved;
    // callers test the result for null.
    return PPtr<Texture>::FromInstanceID(settings->m_SplashScreen.m_VirtualRealitySplashScreen.GetInstanceID())
        .Resolve();
}

// The forward axis of a rotation.
Vector3f Forward(const Quaternionf& rotation)
{
    return RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
}

bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
}

VRSplashParameters DefaultVRSplashParameters(bool definitionFixesSplash)
{
    VRSplashParameters parameters;
    parameters.followHead = definitionFixesSplash ? 0 : 1;
    return parameters;
}

double VRSplashScreen::Now()
{
    if (const TimeManager* time = GetTimeManagerPtr())
        return time->GetRealtimeSinceStartup();
    return ReadTimeManagerClock();
}

void VRSplashScreen::AspectFactors(int32_t width, int32_t height, float& widthFactor, float& heightFactor)
{
    widthFactor = 1.0f;
    heightFactor = 1.0f;
    // An empty or negative size leaves both factors at 1 and keeps a zero height out of the
    // division.
    if (width <= 0 || height <= 0)
        return;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    // 1920 x 1080 gives a ratio of 1.78 and a height factor of 0.5625; 512 x 1024 gives a width
    // factor of 0.5.
    if (ratio > 1.0f)
        heightFactor = 1.0f / ratio;
    else
        widthFactor = ratio;
}

void VRSplashScreen::AdvanceFollowBlend(float angle, double dt, float& blend, float& speed)
{
    // At 20 degrees the speed climbs by 0.05 per second, so from rest it needs one second to reach
    // its limit. At 4 degrees it falls by 0.2 per second, which brings a full speed of 0.05 back
    // to zero in a quarter of a second.
    const float acceleration = angle < kFollowAngle ? -kFollowAcceleration * angle : kFollowAcceleration;
    speed = std::clamp(speed + acceleration * static_cast<float>(dt), -kFollowLimit, kFollowLimit);
    blend += speed * static_cast<float>(dt);
    // The negated test also catches NaN, which would otherwise stay in the blend and speed for
    // good. Clearing the speed lets the next catch-up start from rest.
    if (!(blend >= 0.0f))
    {
        blend = 0.0f;
        speed = 0.0f;
    }
    else if (blend > kFollowLimit)
    {
        // The speed is kept at the upper cap, so slowing down later starts from it and the blend
        // does not drop at once.
        blend = kFollowLimit;
    }
}

VRSplashScreen::VRSplashScreen(const VRSplashParameters& parameters)
{
    m_Duration = parameters.duration;
    m_Distance = parameters.distance;
    m_LoadAsync = parameters.loadAsync != 0 ? 1 : 0;
    m_FollowHead = parameters.followHead == 1 ? 1 : 0;

    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    m_Camera = CreateGameObject(CoreString("camera"), cameraClasses);
    Vector3f cameraPosition = parameters.cameraPosition;
    if (Transform* transform = TransformOf(m_Camera))
    {
        transform->SetPosition(parameters.cameraPosition);
        // Read back from the transform so that the root starts exactly where the camera ended up.
        cameraPosition = transform->GetPosition();
    }
    if (Camera* camera = CameraOf(m_Camera))
    {
        camera->SetClearFlags(kClearToColor);
        // Depends on the settings' image alone: with the built-in cube image the parameters'
        // background colour is still used.
        camera->SetBackgroundColor(PlayerSettingsSplashImage() != nullptr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)
                                                                          : parameters.backgroundColor);
    }
    const char* rootClasses[] = {"Transform", nullptr};
    m_Root = CreateGameObject(CoreString("SplashRootObject"), rootClasses);
    if (Transform* transform = TransformOf(m_Root))
        transform->SetPosition(cameraPosition);
}

VRSplashScreen::~VRSplashScreen()
{
    // Still set only when the splash is deleted before Update saw the load finish; this gives back
    // the reference taken by Retain.
    if (m_LoadOperation != nullptr)
        m_LoadOperation->Release();
    // Looked up by id because either object may be gone by now, or may not have been made at all.
    for (int32_t id : {m_MaterialId, m_MeshId})
        if (Object* object = InstanceIDToObject(id))
            DestroyObjectHighLevel(object, true);
}

Texture* VRSplashScreen::FindSplashTexture()
{
    if (Texture* image = PlayerSettingsSplashImage())
        return image;
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return nullptr;
    Object* found = resources->GetResource(&Texture2D::GetTypeStatic(), CoreString(kBuiltinSplashImage));
    // The resource arrives as a plain Object, so its type is checked before the cast.
    return found != nullptr && found->IsDerivedFrom(Texture::GetTypeStatic()) ? static_cast<Texture*>(found)
                                                                              : nullptr;
}

void VRSplashScreen::BuildContent()
{
    Texture* texture = FindSplashTexture();
    // Without a texture there is neither layer nor quad, but the timer and the scene load in
    // Update still run.
    if (texture == nullptr)
        return;
    float widthFactor = 1.0f, heightFactor = 1.0f;
    AspectFactors(texture->GetDataWidth(), texture->GetDataHeight(), widthFactor, heightFactor);
    const float size = 1.0f;
    VRDevice* device = GetVRDevice();
    const float position[3] = {0.0f, 0.0f, kLayerDistance};
    const float layerSize[3] = {widthFactor * size, heightFactor * size, 1.0f};
    const bool layer = device != nullptr && device->ShowSplashLayer(texture->GetNativeTexturePtr(), position, layerSize);

    const char* quadClasses[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    m_Quad = CreateGameObject(CoreString("Quad"), quadClasses);
    if (m_Quad == nullptr)
        return;
    if (MeshFilter* filter = static_cast<MeshFilter*>(m_Quad->QueryComponentByType(MeshFilter::GetTypeStatic())))
    {
        filter->SetSharedMesh(PPtr<Object>::FromInstanceID(
            FindBuiltinResourceInstanceID(&Mesh::GetTypeStatic(), "Quad.fbx", true)));
        // The colours go into an instantiated copy, so the shared built-in quad keeps its own; the
        // copy's id is kept for the destructor.
        if (Mesh* mesh = filter->GetInstantiatedMesh())
        {
            m_MeshId = mesh->GetInstanceID();
            dynamic_array<ColorRGBAf> colors(mesh->GetVertexCount(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), kMemVR);
            mesh->SetColors(colors.data(), static_cast<uint32_t>(colors.size()));
        }
    }
    if (MeshRenderer* renderer =
            static_cast<MeshRenderer*>(m_Quad->QueryComponentByType(MeshRenderer::GetTypeStatic())))
    {
        if (Material* material = Material::CreateMaterial(FindShaderByName(kSplashShader), kHideAndDontSave))
        {
            m_MaterialId = material->GetInstanceID();
            material->SetTexture(FastPropertyName("_MainTex").index, texture);
            // The renderer needs a material slot before slot 0 can be assigned.
            if (renderer->GetMaterialCount() < 1)
                renderer->SetMaterialCount(1);
            renderer->SetMaterial(0, material);
        }
    }
    if (Transform* quad = TransformOf(m_Quad))
    {
        // Parenting comes first: it keeps the world pose, so a local position or scale set earlier
        // would be recomputed against the root.
        quad->SetParent(TransformOf(m_Root), kTransformKeepWorldPose);
        quad->SetLocalPosition(Vector3f(0.0f, 0.0f, m_Distance));
        // With a layer the quad is half as wide: a 1920 x 1080 image gives 0.5 by 0.5625 instead
        // of 1 by 0.5625.
        quad->SetLocalScale(Vector3f(layer ? widthFactor * size * 0.5f : widthFactor * size, heightFactor * size, 1.0f));
    }
    // The layer already shows the image. Target eye 0 also makes VRDevice::UpdateCameraNodes pass
    // over this camera.
    if (layer)
        if (Camera* camera = CameraOf(m_Camera))
            camera->GetSettings().targetEye = 0;
}

void VRSplashScreen::FollowStep(double now)
{
    const double dt = now - m_LastFollowTime;
    // Stored before the early return, so steps skipped for a missing transform do not pile up into
    // one large dt.
    m_LastFollowTime = now;
    Transform* camera = TransformOf(m_Camera);
    Transform* root = TransformOf(m_Root);
    if (camera == nullptr || root == nullptr)
        return;
    const Quaternionf cameraRotation = camera->GetRotation();
    Quaternionf target = cameraRotation;
    // The first step takes the camera's rotation unblended, so the quad starts in front of the
    // viewer instead of drifting there.
    if (m_FollowInitialised == 0)
    {
        m_FollowInitialised = 1;
    }
    else
    {
        const Quaternionf rootRotation = root->GetRotation();
        // Only the forward axes are compared, so tilting the head does not count as turning away.
        // Rounding can push the dot product just past 1, where acos would give NaN, hence the
        // clamp.
        const float cosine = std::clamp(Dot(Forward(cameraRotation), Forward(rootRotation)), -1.0f, 1.0f);
        const float angle = std::acos(cosine) * kRadiansToDegrees;
        AdvanceFollowBlend(angle, dt, m_Blend, m_BlendSpeed);
        // The blend is the share of the remaining turn taken in this step: at 0.05, a gap of 20
        // degrees shrinks to 19.
        target = Slerp(rootRotation, cameraRotation, m_Blend);
    }
    // A broken rotation leaves the root at its last good pose.
    if (!IsFinite(target))
        return;
    Vector3f euler = QuaternionToEuler(target, kRollFreeOrder);
    // Dropping z removes the roll and keeps pitch and yaw, so the image stays level when the head
    // tilts.
    euler.z = 0.0f;
    const Quaternionf level = EulerToQuaternion(euler, kRollFreeOrder);
    // The quad's local offset comes on top of this one: with the default distance of 1 it sits 2
    // units from the camera.
    root->SetPositionAndRotation(camera->GetPosition() + Forward(level) * m_Distance, level);
}

void VRSplashScreen::End()
{
    // The objects are not destroyed here; they go with their scene. Clearing the camera makes
    // later Update calls answer false.
    m_Camera = nullptr;
    m_Root = nullptr;
    m_Quad = nullptr;
    if (VRDevice* device = GetVRDevice())
        device->HideSplashLayer();
}

bool VRSplashScreen::Update()
{
    if (m_Camera == nullptr)
        return false;
    const VRPlayerServices& services = GetVRPlayerServices();
    const double now = Now();
    if (m_Started == 0)
    {
        BuildContent();
        if (m_LoadAsync != 0 && services.loadFirstScene != nullptr)
        {
            m_LoadOperation = services.loadFirstScene(true);
            if (m_LoadOperation != nullptr)
            {
                // This reference keeps the operation readable until the Release below or in the
                // destructor; activation is held back so that the new scene does not replace the
                // splash early.
                m_LoadOperation->Retain();
                m_LoadOperation->SetAllowSceneActivation(false);
            }
        }
        // The time was read before the content was built, so the time spent building counts toward
        // the duration.
        m_StartTime = now;
        m_LastFollowTime = now;
        m_Started = 1;
        return true;
    }
    if (m_Showing != 0 && m_FollowHead != 0)
        FollowStep(now);
    if (now < m_StartTime + m_Duration)
        return true;
    const bool asynchronous = m_LoadAsync != 0;
    if (m_Showing != 0)
    {
        // Past the duration, a synchronous splash or one without an operation hides at once;
        // otherwise the image stays until the load has reached the performed state.
        if (!asynchronous || m_LoadOperation == nullptr || m_LoadOperation->GetState() >= kAsyncOperationPerformed)
        {
            if (m_Root != nullptr)
                m_Root->SetActive(false);
            m_Showing = 0;
        }
        // Returning here leaves at least one update between hiding the image and activating or
        // loading the scene.
        return true;
    }
    if (asynchronous)
    {
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->SetAllowSceneActivation(true);
            // Activation may take several updates; the splash stays alive, hidden, until the
            // operation reports it is done.
            if (!m_LoadOperation->IsDone())
                return true;
            m_LoadOperation->Release();
            m_LoadOperation = nullptr;
        }
        End();
        return false;
    }
    // End comes before the root objects are destroyed, so no pointer to them is left behind, and
    // the first scene is loaded last so that its own roots survive.
    End();
    DestroyRootGameObjects();
    if (services.loadFirstScene != nullptr)
        services.loadFirstScene(false);
    return false;
}
