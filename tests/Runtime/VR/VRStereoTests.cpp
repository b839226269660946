// The stereo side of the device over the recording runtime: the eye
// textures and render scale, the per-eye matrices and culling frustum, the
// eye viewports, the tracked nodes with their cameras, and the controllers
// as joysticks. Expected values come from the formulas, not from the
// device's own output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/JoystickNames.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRCameraQueries.h"
#include "Runtime/VR/VREyeTextures.h"
#include "Runtime/VR/VRNodeTracker.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/VR/VRTestSupport.h"

namespace
{
using namespace vrtest;

// What the runtime reports, read by its callbacks.
struct Reported
{
    VREyeTextureManager::Settings eyes;
    bool trackedNodes = false;
    std::vector<VRNodeRecord> nodes;
    bool controllers = false;
    std::vector<VRControllerRecord> controllerRecords;
    bool projection = false;
    // All zero until a test fills it. The callback still answers true then, which is how the
    // fallback for an all-zero matrix is reached.
    float projectionMatrix[16] = {};
    uint8_t swapEyeOffset = 0;
    int32_t resets = 0;
    bool occlusion = false;
    std::vector<int32_t> occlusionEyes;
};

// One shared instance, because the callbacks below are plain functions without a context argument.
// SetUp replaces it with a default value before each test of the fixture.
Reported& Runtime()
{
    static Reported reported;
    return reported;
}

bool GetNode(int32_t index, VRNodeRecord* node)
{
    // An index outside the list answers false and leaves the caller's record untouched. The sign
    // is tested before the cast, since a negative index would become a huge size_t.
    if (index < 0 || static_cast<size_t>(index) >= Runtime().nodes.size())
        return false;
    *node = Runtime().nodes[static_cast<size_t>(index)];
    return true;
}

void GetControllers(VRControllerRecord* records)
{
    // The callback is given no count, so it stops at kVRMaxControllers to stay inside the caller's
    // array. Entries beyond the test's list are left as the caller prepared them.
    for (size_t i = 0; i < Runtime().controllerRecords.size() && i < kVRMaxControllers; ++i)
        records[i] = Runtime().controllerRecords[i];
}

bool GetProjection(int32_t, float, float, float matrix[16])
{
    std::memcpy(matrix, Runtime().projectionMatrix, sizeof(Runtime().projectionMatrix));
    return true;
}

bool GetOcclusionMesh(int32_t eye, const float** vertices, const uint32_t** indices, int32_t* count)
{
    // Static because the callback hands out pointers, and the arrays have to outlive the call. The
    // mesh is a single triangle; the tests look at which eyes were asked for, not at its shape.
    static const float kVertices[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    static const uint32_t kIndices[] = {0, 1, 2};
    Runtime().occlusionEyes.push_back(eye);
    *vertices = kVertices;
    *indices = kIndices;
    *count = 3;
    return true;
}

void NodesReset()
{
    ++Runtime().resets;
}

// Copies the test's settings into the device's record. Sizes, modes and the choice of callbacks
// are therefore fixed when the device starts and have to be set before StartRecorder. Nodes,
// controller records and the projection matrix are read by the callbacks at call time, so tests
// may change them while the device runs. A switched-off feature is reported as a null callback.
void Fill(VRDeviceCallbacks* record)
{
    const Reported& r = Runtime();
    record->stereoModes = r.eyes.stereoModes;
    record->eyeTextureWidth = r.eyes.eyeTextureWidth;
    record->eyeTextureHeight = r.eyes.eyeTextureHeight;
    record->eyeTextureSetCount = r.eyes.eyeTextureSetCount;
    record->eyeTextureColorFormat = r.eyes.eyeTextureColorFormat;
    record->depthFormat = r.eyes.depthFormat;
    record->eyeTextureFlags = r.eyes.eyeTextureFlags;
    record->hasTrackedNodes = r.trackedNodes ? 1 : 0;
    record->getNode = r.trackedNodes ? &GetNode : nullptr;
    record->onNodesReset = &NodesReset;
    record->getControllerStates = r.controllers ? &GetControllers : nullptr;
    record->getProjectionMatrix = r.projection ? &GetProjection : nullptr;
    record->swapEyeOffset = r.swapEyeOffset;
    record->getOcclusionMesh = r.occlusion ? &GetOcclusionMesh : nullptr;
}

VRNodeRecord Node(const char* name, Vector3f position, Quaternionf rotation = Quaternionf::Identity())
{
    VRNodeRecord node;
    std::memset(&node, 0, sizeof(node));
    // strncpy writes no terminator when the name fills the field, so names given here have to be
    // shorter than it. The rest of the record is already zero from the memset.
    std::strncpy(node.name, name, sizeof(node.name));
    node.position[0] = position.x;
    node.position[1] = position.y;
    node.position[2] = position.z;
    for (int32_t i = 0; i < 4; ++i)
        node.rotation[i] = rotation[i];
    return node;
}

VRControllerRecord Controller(const char* name)
{
    VRControllerRecord record;
    std::memset(record.name, 0, sizeof(record.name));
    std::strncpy(record.name, name, sizeof(record.name));
    // Axes and button bytes all start at 255, and a test then overwrites the entries it wants to
    // report. The members are set one by one, so anything else in the record keeps its constructed
    // value.
    for (float& axis : record.axes)
        axis = 255.0f;
    std::memset(record.buttons, 255, sizeof(record.buttons));
    return record;
}

void ExpectVector(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance = 1e-5f)
{
    // Compares by storage index. In column-major order element 12 is row 0 of the fourth column,
    // which helps when reading a failure message.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

// The perspective matrix of the usual formula (column-major, right-handed
// view space looking down -z).
Matrix4x4f Perspective(float fovDegrees, float aspect, float n, float f)
{
    // For 90 degrees the cotangent is 1. With n = 1 and f = 3 the depth row is (-2, -3): a point
    // at z = -1 gives 2 - 3 = -1 over w = 1, so -1, and one at z = -3 gives 6 - 3 = 3 over w = 3,
    // so 1. The near and far planes thus land on -1 and 1.
    const float cotangent = 1.0f / std::tan(fovDegrees * 0.5f * 3.14159265358979f / 180.0f);
    Matrix4x4f m;
    for (int32_t i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m.Get(0, 0) = cotangent / aspect;
    m.Get(1, 1) = cotangent;
    m.Get(2, 2) = (f + n) / (n - f);
    m.Get(2, 3) = 2.0f * f * n / (n - f);
    m.Get(3, 2) = -1.0f;
    return m;
}

class VRStereoTest : public VRFixture
{
protected:
    // The reported state is reset before the filler is installed, so nothing from an earlier test
    // reaches the device. The caps are raised after being saved: with all render texture formats
    // supported and a limit of 16384, the tests of refused textures turn on size alone.
    void SetUp() override
    {
        VRFixture::SetUp();
        Runtime() = Reported();
        Configured().fillRecord = &Fill;
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 16384;
        caps.npotRenderTextureSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        m_Input = m_Inputs.Make();
        SetManagerInContext(kInputManagerSlot, m_Input);
    }
    // The device is unloaded while the cameras it may be bound to still exist, and the roots are
    // destroyed after it. The input slot is emptied before its manager is destroyed, so the
    // context does not keep a pointer to a dead object.
    void TearDown() override
    {
        VRDeviceManager::UnloadDevice();
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root, true);
        m_Roots.clear();
        SetManagerInContext(kInputManagerSlot, nullptr);
        m_Inputs.DestroyAll();
        GetGraphicsCaps() = m_SavedCaps;
        VRFixture::TearDown();
    }
    GameObject& MakeObject(const char* name, const char* const* classes)
    {
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        // Every object in this list is destroyed in TearDown, so its pointers have to stay live
        // until then. A test that destroys an object itself, or puts it below another one, takes
        // it off the list.
        m_Roots.push_back(gameObject);
        return *gameObject;
    }
    Camera& MakeCamera()
    {
        const char* classes[] = {"Camera", nullptr};
        GameObject& gameObject = MakeObject("Camera", classes);
        return *static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic()));
    }
    // The project renders single pass, double-wide (the caps come back at
    // the end of the test).
    void UseDoubleWidePath()
    {
        // Needs both the project's setting and the device capability. It can be called before the
        // device starts or while it runs; the viewport test does the latter and sees the change at
        // once.
        m_Player->m_StereoRenderingPath = 1;
        GetGraphicsCaps().singlePassStereoMode = 1;
    }
    static Transform& TransformOf(const Component& component)
    {
        return *static_cast<Transform*>(component.GetGameObjectPtr()->QueryTransform());
    }

    settingstest::ProducedObjects<InputManager> m_Inputs;
    InputManager* m_Input = nullptr;
    std::vector<GameObject*> m_Roots;
    GraphicsCaps m_SavedCaps;
};

// --- Eye textures ---

TEST(VREyeTextureRules, ModesDepthCodesAndSidesFollowTheTables)
{
    // Requested mode per single-pass mode, with and without flag bit 2.
    EXPECT_EQ(kVRStereoPerEye, VRRequestedStereoMode(0, 0));
    EXPECT_EQ(kVRStereoDoubleWide, VRRequestedStereoMode(1, 0));
    EXPECT_EQ(kVRStereoArray, VRRequestedStereoMode(2, 0));
    // Single-pass mode 3 needs flag bit 2 (value 4) to become the array mode; without it the
    // request falls back to one texture per eye.
    EXPECT_EQ(kVRStereoPerEye, VRRequestedStereoMode(3, 0));
    EXPECT_EQ(kVRStereoArray, VRRequestedStereoMode(3, 4));
    // Runtime mode: shared bits, else per-eye when offered, else all.
    EXPECT_EQ(kVRStereoNone, VRRuntimeStereoMode(0, 2));
    // The first argument is what the runtime offers, the second what is requested. 3 and 2 share
    // bit 2; 1 and 2 share nothing but per-eye is offered, giving 1; 4 and 2 share nothing and
    // per-eye is not offered, so the offer comes back whole as 4.
    EXPECT_EQ(2, VRRuntimeStereoMode(3, 2));
    EXPECT_EQ(1, VRRuntimeStereoMode(1, 2));
    EXPECT_EQ(4, VRRuntimeStereoMode(4, 2));
    const struct
    {
        // Codes 0 to 3 are the known ones. 7 and -1 lie outside on either side and take the same
        // format as code 0, with one warning each.
        int32_t code, format;
    } depth[] = {{0, 2}, {1, 2}, {2, 1}, {3, 0}, {7, 2}, {-1, 2}};
    for (const auto& row : depth)
    {
        // Opened inside the loop, so each row counts its own warnings and not those of the rows
        // before.
        LogCapture logs;
        EXPECT_EQ(row.format, VRDepthFormatFromRuntime(row.code, true)) << row.code;
        EXPECT_EQ(row.code >= 0 && row.code <= 3 ? 0 : 1,
                  logs.Count("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer."));
    }
    // 1512 * 1.4 is 2116.8 and comes out as 2117, so the side is not cut down to the whole number
    // below.
    EXPECT_EQ(2117, VREyeSide(1512, 1.4f));
    EXPECT_EQ(2352, VREyeSide(1680, 1.4f));
    // Large products stay in 64 bits.
    EXPECT_EQ(int64_t(2000000000) * 10, VREyeSide(2000000000, 10.0f));
}

TEST_F(VRStereoTest, DoubleWideEyesArePaddedAndNamedAndTheScaleIsClampedOnlyForTheTextures)
{
    UseDoubleWidePath();
    Runtime().eyes.stereoModes = 2;
    Runtime().eyes.eyeTextureWidth = 1512;
    Runtime().eyes.eyeTextureHeight = 1680;
    Runtime().eyes.eyeTextureSetCount = 2;
    // The offset is added to the base scale of 1, which gives 1.4 here.
    Configured().renderScaleOffset = 0.4f;
    VRDevice* device = StartRecorder();
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(device->IsActive());
    device->LateUpdate();
    RenderTexture* texture = device->GetEyeTexture(0);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, device->GetEyeTexture(1));
    // Two eyes of 2176 side by side: the scaled width of 2117 is padded up for the shared texture,
    // while the height of 1680 * 1.4 = 2352 stays as it is. The device's own eye width, checked
    // below, remains the unpadded 2117.
    EXPECT_EQ(4352, texture->GetWidth());
    EXPECT_EQ(2352, texture->GetHeight());
    EXPECT_STREQ("RTEyeTextureDoubleWide0", texture->GetName());
    EXPECT_EQ(2, texture->GetVRUsage());
    EXPECT_TRUE(texture->GetEyeTexture());
    EXPECT_EQ(61u, texture->GetHideFlags());
    EXPECT_TRUE(device->IsSinglePassStereo());
    EXPECT_EQ(2117, device->GetEyeTextureWidth());
    // The next frame renders into the other set.
    device->PostPresent();
    device->LateUpdate();
    ASSERT_NE(nullptr, device->GetEyeTexture(0));
    EXPECT_STREQ("RTEyeTextureDoubleWide1", device->GetEyeTexture(0)->GetName());
}

TEST_F(VRStereoTest, AScaleOfTwentyBuildsTexturesAtTenWhileTheEyeWidthUsesTwenty)
{
    Runtime().eyes.stereoModes = 1;
    Runtime().eyes.eyeTextureWidth = 100;
    Runtime().eyes.eyeTextureHeight = 50;
    Runtime().eyes.eyeTextureSetCount = 1;
    // 1 + 19 = 20. The textures are built at a scale of 10, so 100 by 50 becomes 1000 by 500,
    // while the size the device reports uses the full 20 and gives 2000 by 1000.
    Configured().renderScaleOffset = 19.0f;
    VRDevice* device = StartRecorder();
    ASSERT_TRUE(device->IsActive());
    device->LateUpdate();
    RenderTexture* left = device->GetEyeTexture(0);
    RenderTexture* right = device->GetEyeTexture(1);
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    EXPECT_NE(left, right);
    EXPECT_EQ(1000, left->GetWidth());
    EXPECT_EQ(500, left->GetHeight());
    EXPECT_STREQ("RTEyeTextureLeft0", left->GetName());
    EXPECT_STREQ("RTEyeTextureRight0", right->GetName());
    EXPECT_EQ(1, left->GetVRUsage());
    // A camera rendering one eye for both ends the right eye too (its image
    // copied from the left one's).
    Camera& camera = MakeCamera();
    camera.GetSettings().stereoMirrorMode = true;
    // Take empties the recorded events, so the list read after EndCameraRender holds nothing from
    // the start-up or from LateUpdate.
    Events().Take();
    device->EndCameraRender(camera);
    EXPECT_EQ((std::vector<std::string>{"render 1 1"}), Events().Take());
    EXPECT_EQ(2000, device->GetEyeTextureWidth());
    EXPECT_EQ(1000, device->GetEyeTextureHeight());
    EXPECT_FALSE(device->IsSinglePassStereo());
}

TEST_F(VRStereoTest, RuntimeTexturesAreFoundByTheIdentifierTheirEyeSlotKeptAndEstimateTheirBytes)
{
    Runtime().eyes.stereoModes = 1;
    Runtime().eyes.eyeTextureWidth = 100;
    Runtime().eyes.eyeTextureHeight = 50;
    Runtime().eyes.eyeTextureSetCount = 2;
    VRDevice* device = StartRecorder();
    ASSERT_TRUE(device->IsActive());
    const VREyeTextureManager* manager = device->GetEyeTextureManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_EQ(2u, manager->GetSets().size());
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            // Two sets of two eyes make four textures. Each identifier has to lead back to exactly
            // its own set and eye, as the back end's surfaces are matched to the sets by
            // identifier alone.
            const RenderTexture* texture = manager->GetSets()[static_cast<size_t>(set)].textures[eye];
            ASSERT_NE(nullptr, texture);
            int32_t foundSet = -1, foundEye = -1;
            ASSERT_TRUE(manager->FindTextureId(texture->GetColorTextureID(), foundSet, foundEye));
            EXPECT_EQ(set, foundSet);
            EXPECT_EQ(eye, foundEye);
        }
    int32_t set = -1, eye = -1;
    EXPECT_FALSE(manager->FindTextureId(0, set, eye));
    // The estimate: every side floored at the scale, then the colour and
    // depth bytes per pixel of the texture's formats.
    const RenderTexture& texture = *manager->GetSets()[0].textures[0];
    // The bytes per pixel are taken from the texture's real size over its 5000 pixels, so the test
    // does not depend on the formats chosen.
    const int64_t perPixel = texture.GetRuntimeMemorySize() / (100 * 50);
    EXPECT_EQ(perPixel * 150 * 75, texture.EstimateMemorySize(1.5f));
    // 100 * 0.333 = 33.3 and 50 * 0.333 = 16.65 are floored to 33 and 16. Each side is floored
    // before the multiplication; flooring the product instead would give a different number.
    EXPECT_EQ(perPixel * 33 * 16, texture.EstimateMemorySize(0.333f));
    // At 0.01 the height is 50 * 0.01 = 0.5, which floors to 0, so the estimate is 0. The scale of
    // 400, which means 40000 by 20000 pixels, and a NaN are answered with 0 as well.
    EXPECT_EQ(0, texture.EstimateMemorySize(0.01f));
    EXPECT_EQ(0, texture.EstimateMemorySize(400.0f));
    EXPECT_EQ(0, texture.EstimateMemorySize(std::nanf("")));
}

namespace surfaces
{
std::vector<std::string> s_Calls;
bool s_RuntimeReleases = false;
// Serves by its address alone: the tests check that the pointer the runtime handed out arrives
// unchanged, and nothing reads the value.
int s_NativeTexture = 0;

bool CreateEyeTexture(int32_t eye, int32_t set, void*, int32_t mode, const VREyeTextureDescription* description,
                      void* texture)
{
    s_Calls.push_back("create " + std::to_string(eye) + " " + std::to_string(set) + " " + std::to_string(mode) +
                      " " + std::to_string(description->width) + "x" + std::to_string(description->height));
    *static_cast<void**>(texture) = &s_NativeTexture;
    return true;
}

bool DestroyEyeTexture(int32_t eye, int32_t set)
{
    s_Calls.push_back("destroy " + std::to_string(eye) + " " + std::to_string(set));
    // The answer says whether the runtime released the texture itself, which decides whether the
    // back end's surface keeps its pointer.
    return s_RuntimeReleases;
}

// Takes the base record and adds the two surface callbacks. The qualified call is needed, because
// a plain Fill in here would name this function and recurse without end.
void Fill(VRDeviceCallbacks* record)
{
    ::Fill(record);
    record->createEyeTexture = &CreateEyeTexture;
    record->destroyEyeTexture = &DestroyEyeTexture;
}
} // namespace surfaces

TEST_F(VRStereoTest, TheRuntimeMakesTheSurfacesOfItsSetsAndADirect3D11TextureItReleasedIsForgotten)
{
    struct Case
    {
        bool runtimeReleases;
        bool textureKept;
    };
    const Case cases[] = {{false, true}, {true, false}};
    // A local device that reports Direct3D 11 takes the place of the fixture's one. At the end the
    // VR device is unloaded and the fixture's device put back, since this object is gone before
    // TearDown runs.
    FenceDevice d3d11(kGfxRendererD3D11);
    UseDevice(&d3d11);
    Runtime().eyes.stereoModes = 1;
    Runtime().eyes.eyeTextureWidth = 64;
    Runtime().eyes.eyeTextureHeight = 32;
    Runtime().eyes.eyeTextureSetCount = 2;
    Configured().fillRecord = &surfaces::Fill;
    VRDevice* device = StartRecorder();
    ASSERT_TRUE(device->IsActive());
    const VREyeTextureManager& manager = *device->GetEyeTextureManager();
    for (const Case& c : cases)
    {
        surfaces::s_Calls.clear();
        surfaces::s_RuntimeReleases = c.runtimeReleases;
        // The back end's colour surface of set 1's right eye.
        RenderColorSurfaceD3D11 surface;
        std::memset(&surface, 0, sizeof(surface));
        // The identifier is the key: the device looks it up in its sets and passes eye 1 and set 1
        // to the runtime. That is where the first two numbers of the expected call texts come
        // from, followed by the mode and the size.
        surface.textureId = manager.GetSets()[1].textures[1]->GetColorTextureID();
        surface.width = 64;
        surface.height = 32;
        surface.colorSurface = 1;
        bool flag = false;
        void* texture = nullptr;
        EXPECT_TRUE(device->CreateEyeRenderSurface(nullptr, &surface, &flag, &texture));
        EXPECT_TRUE(flag);
        EXPECT_EQ(&surfaces::s_NativeTexture, texture);
        surface.texture = static_cast<d3d11::Unknown*>(texture);
        // The device answers false whether or not the runtime released the texture; the outcome
        // shows in the surface. If the runtime released it, the pointer is cleared, so the back
        // end does not release it a second time. Otherwise the pointer stays for the back end to
        // deal with.
        EXPECT_FALSE(device->DestroyEyeRenderSurface(nullptr, &surface));
        EXPECT_EQ((std::vector<std::string>{"create 1 1 1 64x32", "destroy 1 1"}), surfaces::s_Calls);
        EXPECT_EQ(c.textureKept, surface.texture != nullptr) << c.runtimeReleases;
        // A surface the sets do not know is the back end's own.
        surface.textureId = 0;
        EXPECT_FALSE(device->CreateEyeRenderSurface(nullptr, &surface, &flag, &texture));
    }
    VRDeviceManager::UnloadDevice();
    UseDevice(&m_Device);
}

TEST_F(VRStereoTest, AMultiPassRuntimeUnderADoubleWideProjectGetsAResolveSet)
{
    UseDoubleWidePath();
    // The runtime offers per-eye textures while the project asks for double-wide. The shared bits
    // are 0, so the device renders into a texture of its own and keeps the runtime's set as the
    // target of the resolve.
    Runtime().eyes.stereoModes = 1;
    Runtime().eyes.eyeTextureWidth = 200;
    Runtime().eyes.eyeTextureHeight = 100;
    Runtime().eyes.eyeTextureSetCount = 1;
    Runtime().eyes.depthFormat = 2;
    VRDevice* device = StartRecorder();
    ASSERT_TRUE(device->IsActive());
    device->LateUpdate();
    // Cameras render into one engine double-wide texture with depth...
    RenderTexture* rendered = device->GetEyeTexture(0);
    ASSERT_NE(nullptr, rendered);
    // The eye width of 200 is padded to 256 before it is doubled. The runtime's own textures,
    // checked below, keep the unpadded 200.
    EXPECT_EQ(2 * 256, rendered->GetWidth());
    // Runtime depth code 2 maps to format 1. The depth buffer belongs to the texture the cameras
    // draw into; the per-eye textures receive finished images and have format 0.
    EXPECT_EQ(1, rendered->GetDepthFormat());
    EXPECT_EQ(1, device->GetDepthBufferFormat());
    // ...while the runtime's set holds two per-eye textures without.
    ASSERT_EQ(1u, device->GetEyeTextureManager()->GetSets().size());
    const VREyeTextureSet& runtimeSet = device->GetEyeTextureManager()->GetSets()[0];
    ASSERT_NE(nullptr, runtimeSet.textures[0]);
    ASSERT_NE(nullptr, runtimeSet.textures[1]);
    EXPECT_EQ(200, runtimeSet.textures[0]->GetWidth());
    EXPECT_EQ(0, runtimeSet.textures[0]->GetDepthFormat());
    EXPECT_EQ(&runtimeSet, device->GetEyeTextureManager()->GetRuntimeSet());
}

TEST_F(VRStereoTest, ASideAboveTheDeviceLimitFailsTheCreationAndTheDeviceDeactivates)
{
    const struct
    {
        int32_t width, height;
        // Each row puts a side above the limit of 16384 set in SetUp: 2000 * (1 + 9) = 20000, then
        // a width of 20000 at scale 1, then a height of two thousand million, whose scaled size
        // has to be judged without overflowing.
        float scaleOffset;
    } rows[] = {{2000, 2000, 9.0f}, {20000, 100, 0.0f}, {100, 2000000000, 0.0f}};
    // (The manager keeps a device's render scale over a reload: the scaled
    // row comes first.)
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.width);
        Runtime().eyes.stereoModes = 1;
        Runtime().eyes.eyeTextureWidth = row.width;
        Runtime().eyes.eyeTextureHeight = row.height;
        Runtime().eyes.eyeTextureSetCount = 1;
        Configured().renderScaleOffset = row.scaleOffset;
        VRDevice* device = StartRecorder();
        // A failed creation does not remove the device: the object is still there, but inactive
        // and without eye textures. It is unloaded in each round so that the next row starts a new
        // one from its own settings.
        ASSERT_NE(nullptr, device);
        EXPECT_FALSE(device->IsActive());
        EXPECT_EQ(nullptr, device->GetEyeTexture(0));
        VRDeviceManager::UnloadDevice();
    }
}

TEST_F(VRStereoTest, WithoutSetsActivationSucceedsAndCamerasKeepTheirTargets)
{
    VRDevice* device = StartRecorder();
    ASSERT_TRUE(device->IsActive());
    EXPECT_EQ(nullptr, device->GetEyeTextureManager());
    EXPECT_EQ(2, device->GetDepthBufferFormat());
    Camera& camera = MakeCamera();
    device->LateUpdate();
    // With no set there is nothing to redirect the camera to, so beginning an eye leaves its
    // target null and it goes on drawing where it did.
    device->BeginEyeRender(camera, 0, 0);
    EXPECT_EQ(nullptr, camera.GetTargetTexture());
    device->EndEyeRender(camera, 0);
    // The eye index shaders read follows the eye being rendered.
    const auto eyeIndex = [&] { return m_Device.GetBuiltinParamValues().vectors[kBuiltinVectorStereoEyeIndex].x; };
    device->BeginEyeRender(camera, 1, 0);
    EXPECT_EQ(1.0f, eyeIndex());
    EXPECT_EQ(1, m_Device.GetStereoActiveEye());
    device->EndEyeRender(camera, 1);
    EXPECT_EQ(0.0f, eyeIndex());
}

TEST_F(VRStereoTest, ATooLargeScaleWarnsWithBothScalesAndKeepsTheOld)
{
    Runtime().eyes.stereoModes = 1;
    Runtime().eyes.eyeTextureWidth = 100;
    Runtime().eyes.eyeTextureHeight = 100;
    Runtime().eyes.eyeTextureSetCount = 1;
    VRDevice* device = StartRecorder();
    // LateUpdate runs at scale 1 first, so textures exist by the time the oversized request comes
    // in. At 1.0e6 a side would be 100 million pixels; the device logs the refusal and the scale
    // stays at 1.
    device->LateUpdate();
    LogCapture logs;
    device->SetRenderScale(1.0e6f);
    EXPECT_FLOAT_EQ(1.0f, device->GetRenderScale());
    EXPECT_EQ(1, logs.Count("The Requested Render Scale: 1000000.000000, is too large. Not enough memory to allocate "
                            "Eye Textures. VRSettings.renderScale reverted to 1.000000."));
    // A possible scale is taken, told to the runtime and rebuilds the textures.
    Events().Take();
    device->SetRenderScale(2.0f);
    EXPECT_FLOAT_EQ(2.0f, device->GetRenderScale());
    // The scale reaches the runtime as an integer holding the float's bits: 0x40000000 is the IEEE
    // 754 pattern of 2.0f.
    EXPECT_EQ((std::vector<std::string>{"main 12 " + std::to_string(0x40000000)}), Events().Take());
    device->LateUpdate();
    ASSERT_NE(nullptr, device->GetEyeTexture(0));
    EXPECT_EQ(200, device->GetEyeTexture(0)->GetWidth());
}

TEST_F(VRStereoTest, TheViewportScaleIsClampedAndRefusedWhileCamerasRender)
{
    VRDevice* device = StartRecorder();
    const struct
    {
        // The range is 0 to 1. The row with 0.5 comes last because that value has to survive the
        // refused change further down.
        float requested, stored;
    } rows[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 0.5f}};
    for (const auto& row : rows)
    {
        device->SetRenderViewportScale(row.requested);
        EXPECT_FLOAT_EQ(row.stored, device->GetRenderViewportScale());
    }
    Camera& camera = MakeCamera();
    device->BeginEyeRender(camera, 0, 0);
    LogCapture logs;
    device->SetRenderViewportScale(0.8f);
    EXPECT_FLOAT_EQ(0.5f, device->GetRenderViewportScale());
    EXPECT_EQ(1, logs.Count("Cannot change renderViewportScale while cameras are rendering!"));
    device->EndEyeRender(camera, 0);
    // The test ends both the eye and the frame before it asks again, after which the same request
    // of 0.8 is accepted.
    device->EndOfFrame();
    device->SetRenderViewportScale(0.8f);
    EXPECT_FLOAT_EQ(0.8f, device->GetRenderViewportScale());
}

// --- Matrices and viewports ---

TEST_F(VRStereoTest, WithoutATrackerTheEyesAreTheCameraViewShiftedByHalfTheSeparation)
{
    for (uint8_t swap : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(swap));
        // The swap flag is copied into the record when the device starts, so it is set first and
        // the device is started afresh for each value.
        Runtime().swapEyeOffset = swap;
        VRDevice* device = StartRecorder();
        Camera& camera = MakeCamera();
        TransformOf(camera).SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        const float separation = camera.GetStereoSeparation();
        EXPECT_FLOAT_EQ(0.064f, separation);
        const Matrix4x4f base = camera.GetWorldToCameraMatrix();
        for (int32_t eye : {0, 1})
        {
            // The view matrix moves the world against the eye: the left eye sits at -0.032, so its
            // view gets +0.032. For the unrotated camera at x = 1 the entry in row 0, column 3
            // goes from -1 to -0.968. The swap turns the sign round for both eyes.
            float x = (eye == 0 ? 0.032f : -0.032f) * (swap ? -1.0f : 1.0f);
            Matrix4x4f expected = base;
            // Post-multiplying a translation adds the first three columns
            // weighted by it to the fourth.
            for (int32_t r = 0; r < 4; ++r)
                expected.Get(r, 3) += expected.Get(r, 0) * x;
            Matrix4x4f view;
            ExpectMatrix(expected, device->GetStereoViewMatrix(view, camera, eye));
        }
        VRDeviceManager::UnloadDevice();
    }
}

TEST_F(VRStereoTest, TheCullingOriginMovesBackAndTheClipPlanesOutByTheOffset)
{
    VRDevice* device = StartRecorder();
    const char* classes[] = {"Transform", nullptr};
    GameObject& rig = MakeObject("Rig", classes);
    Transform& rigTransform = *static_cast<Transform*>(rig.QueryTransform());
    Camera& camera = MakeCamera();
    camera.SetFov(90.0f);
    // The camera keeps its local pose, so a change of the rig's scale reaches it in full and is
    // not compensated.
    TransformOf(camera).SetParent(&rigTransform, kTransformKeepLocalPose);
    // Destroying the rig destroys the camera with it.
    m_Roots.pop_back();
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        rigTransform.SetLocalScale(Vector3f(scale, scale, scale));
        // At 90 degrees the tangent of half the angle is 1, so the distance equals half the
        // separation, 0.032. A rig scaled by 2 doubles it to 0.064.
        const Vector3f offset = device->GetCullingOriginOffset(camera, 0.064f);
        // d = (0.064 / 2) / tan(45 degrees), times the parent's scale.
        ExpectVector(Vector3f(0.032f * scale, 0.032f * scale, 0.032f * scale), offset);
        Matrix4x4f view, projection;
        float separation = 0.0f;
        device->GetStereoCullingMatrices(camera, view, projection, separation);
        // The separation is reported without the rig's scale; it stays 0.064 in the round where
        // the offset doubles.
        EXPECT_FLOAT_EQ(0.064f, separation);
        // Three equal components give a length of the square root of 3 times one of them, about
        // 0.055 at scale 1. Both planes move out by it: measured from an origin further back, the
        // near and far limits lie that much further away.
        const float length = 0.032f * scale * std::sqrt(3.0f);
        const float n = camera.GetSettings().nearClip + length;
        const float f = camera.GetSettings().farClip + length;
        // The perspective fallback: the eye aspect of two half-window eyes.
        const float aspect = device->GetAspect(camera.GetSettings().normalizedViewPortRect, 2, 0);
        ExpectMatrix(Perspective(90.0f, aspect, n, f), projection, 1e-4f);
        Matrix4x4f centre = device->StereoView(camera, 2);
        // The third row of the view is the camera's backward axis. For an unrotated camera it is
        // (0, 0, -1), so the shift is (0, 0, 0.032), which places the culling origin at z =
        // -0.032, behind the camera. Eye 2 is the view between the two eyes, so one frustum serves
        // both.
        const Vector3f shift(-offset.x * centre.Get(2, 0), -offset.y * centre.Get(2, 1), -offset.z * centre.Get(2, 2));
        for (int32_t r = 0; r < 4; ++r)
            centre.Get(r, 3) += centre.Get(r, 0) * shift.x + centre.Get(r, 1) * shift.y + centre.Get(r, 2) * shift.z;
        ExpectMatrix(centre, view);
    }
}

TEST_F(VRStereoTest, ARuntimeProjectionIsUsedUnlessItIsAllZero)
{
    Runtime().projection = true;
    VRDevice* device = StartRecorder();
    Camera& camera = MakeCamera();
    camera.SetFov(60.0f);
    Matrix4x4f out;
    // All zero: the perspective fallback.
    const float aspect = device->GetAspect(camera.GetSettings().normalizedViewPortRect, 0, 0);
    ExpectMatrix(Perspective(60.0f, aspect, camera.GetSettings().nearClip, camera.GetSettings().farClip),
                 device->GetStereoProjectionMatrix(out, camera, 0), 1e-4f);
    // The device is already running; the callback copies the matrix on each call, so the new
    // values are picked up at once. The numbers 1 to 16 differ from one another, so a transposed
    // or altered matrix would show.
    for (int32_t i = 0; i < 16; ++i)
        Runtime().projectionMatrix[i] = float(i + 1);
    device->GetStereoProjectionMatrix(out, camera, 1);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(float(i + 1), out[i]);
}

TEST_F(VRStereoTest, EyeViewportsSplitTheWindowAndFollowTheViewportScale)
{
    VRDevice* device = StartRecorder();
    // In mode 0 the eyes share the target and get half its width each, which the scale of 0.5
    // reduces to 0.25. The right eye's origin stays at 0.5: the scale shrinks the size and does
    // not move the start of the half. In mode 1 the eye has the whole target, so it begins at 0
    // and is 0.5 wide.
    device->SetRenderViewportScale(0.5f);
    const Rectf full(0.0f, 0.0f, 1.0f, 1.0f);
    const struct
    {
        int32_t eye, mode;
        Rectf expected;
    } rows[] = {
        {0, 0, Rectf(0.0f, 0.0f, 0.25f, 0.5f)},
        {1, 0, Rectf(0.5f, 0.0f, 0.25f, 0.5f)},
        {1, 1, Rectf(0.0f, 0.0f, 0.5f, 0.5f)},
    };
    for (const auto& row : rows)
    {
        const Rectf r = device->ComputeEyeViewport(full, row.eye, row.mode);
        EXPECT_FLOAT_EQ(row.expected.x, r.x);
        EXPECT_FLOAT_EQ(row.expected.y, r.y);
        EXPECT_FLOAT_EQ(row.expected.width, r.width);
        EXPECT_FLOAT_EQ(row.expected.height, r.height);
    }
    // The double-wide single-pass viewport only on that path.
    Rectf out;
    // Refused while the project renders per eye. The path is looked up at the call, so switching
    // it with the device already running is enough for the next call to succeed.
    EXPECT_FALSE(device->GetSinglePassEyeViewport(1, full, out));
    UseDoubleWidePath();
    ASSERT_TRUE(device->GetSinglePassEyeViewport(1, full, out));
    EXPECT_FLOAT_EQ(0.5f, out.x);
    EXPECT_FLOAT_EQ(0.25f, out.width);
    EXPECT_FLOAT_EQ(0.5f, out.height);
}

TEST_F(VRStereoTest, TheCamerasReachTheDeviceThroughTheirQueryTable)
{
    ASSERT_EQ(&GetVRCameraQueries(), GetCameraServices().vr);
    Camera& camera = MakeCamera();
    camera.GetSettings().targetEye = 3;
    // No device: the table answers neutrally.
    const VRDeviceQueries& vr = GetVRCameraQueries();
    // These queries are made before StartRecorder on purpose: cameras use the same table with no
    // device loaded and still need an answer.
    EXPECT_FALSE(vr.isActive());
    EXPECT_EQ(2, vr.getDepthBufferFormat());
    VRDevice* device = StartRecorder();
    ASSERT_TRUE(vr.isActive());
    Matrix4x4f direct;
    // Asks the device directly and then through the camera. Equal results show that the camera's
    // own method goes by way of the table to the device.
    device->GetStereoViewMatrix(direct, camera, 0);
    ExpectMatrix(direct, camera.GetStereoViewMatrix(0));
    EXPECT_FLOAT_EQ(0.064f, vr.getEyeSeparation());
}

TEST_F(VRStereoTest, WithoutADeviceResetStereoMatricesFollowTheCameraAgain)
{
    Camera& camera = MakeCamera();
    Matrix4x4f fixed;
    // A shift of 7 resembles neither the camera's view nor its projection, so reading it back
    // proves that the set matrix was used.
    fixed.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));
    camera.SetStereoViewMatrix(0, fixed);
    camera.SetStereoProjectionMatrix(0, fixed);
    ExpectMatrix(fixed, camera.GetStereoViewMatrix(0));
    camera.ResetStereoViewMatrices();
    camera.ResetStereoProjectionMatrices();
    // The camera is moved after the reset. A view that had been stored at the reset would still
    // show the old place, so this checks that it is computed again from the transform.
    TransformOf(camera).SetLocalPosition(Vector3f(0.0f, 2.0f, -3.0f));
    const float half = camera.GetStereoSeparation() * 0.5f;
    for (int32_t eye : {0, 1})
    {
        Matrix4x4f expected = camera.GetWorldToCameraMatrix();
        for (int32_t r = 0; r < 4; ++r)
            expected.Get(r, 3) += expected.Get(r, 0) * (eye == 0 ? half : -half);
        // Without a device the eyes still differ in their views by half the separation to either
        // side, while both use the camera's plain projection.
        ExpectMatrix(expected, camera.GetStereoViewMatrix(eye));
        ExpectMatrix(camera.GetProjectionMatrix(), camera.GetStereoProjectionMatrix(eye));
    }
}

TEST_F(VRStereoTest, TheOcclusionMeshIsDrawnOnlyForAFullViewportWhileAnEyeRenders)
{
    Runtime().occlusion = true;
    VRDevice* device = StartRecorder();
    Camera& camera = MakeCamera();
    const Rectf full(0.0f, 0.0f, 1.0f, 1.0f);
    // No eye is being rendered yet, so even a full viewport asks the runtime for nothing.
    device->DrawOcclusionMesh(full);
    EXPECT_TRUE(Runtime().occlusionEyes.empty());
    device->BeginEyeRender(camera, 1, 0);
    device->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    // These two calls bracket the tolerance around a full viewport: a height 2e-6 too large is no
    // longer full, one 5e-7 too large still is. Floats just above 1 are about 1.2e-7 apart, so
    // both heights really differ from 1.
    device->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 1.0f, 1.0f + 2e-6f));
    EXPECT_TRUE(Runtime().occlusionEyes.empty());
    device->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 1.0f, 1.0f + 5e-7f));
    EXPECT_EQ((std::vector<int32_t>{1}), Runtime().occlusionEyes);
    // Single pass: once per eye, the mono eye afterwards.
    Runtime().occlusionEyes.clear();
    // In single pass one call covers both eyes, so the runtime is asked for eye 0 and then eye 1.
    // The flag is put back before the checks, as the device belongs to the fixture.
    m_Device.SetSinglePassStereo(1);
    device->DrawOcclusionMesh(full);
    m_Device.SetSinglePassStereo(0);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), Runtime().occlusionEyes);
    EXPECT_EQ(2, m_Device.GetStereoActiveEye());
    device->EndEyeRender(camera, 1);
    Runtime().occlusionEyes.clear();
    device->DrawOcclusionMesh(full);
    EXPECT_TRUE(Runtime().occlusionEyes.empty());
}

// --- Tracked nodes ---

TEST_F(VRStereoTest, TheCentreEyeIsDerivedAndNodesNotReportedAgainAreRemoved)
{
    Runtime().trackedNodes = true;
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.0f, 0.5f, 0.0f));
    // The eyes are not symmetric about 0, so the centre is a true average: (-0.03 + 0.05) / 2 =
    // 0.01. The right rotation is the same turn with opposite sign; blended as it stands, the two
    // would cancel to a zero quaternion.
    Runtime().nodes = {Node("HMD1_LeftEye", Vector3f(-0.03f, 1.0f, 0.0f), turned),
                       Node("HMD1_RightEye", Vector3f(0.05f, 1.0f, 0.0f), -turned),
                       Node("HMD1_LeftHand", Vector3f(0.2f, 0.5f, 0.1f))};
    VRDevice* device = StartRecorder();
    ASSERT_NE(nullptr, device->GetNodeTracker());
    device->PreUpdate();
    ExpectVector(Vector3f(0.01f, 1.0f, 0.0f), device->GetLocalPosition(CoreString("HMD1_CenterEye")));
    // The right rotation is negated first: the halfway blend is `turned`.
    EXPECT_TRUE(CompareApproximatelyQuaternion(turned, device->GetLocalRotation(CoreString("HMD1_CenterEye")), 1e-5f));
    ExpectVector(Vector3f(0.2f, 0.5f, 0.1f), device->GetLocalPosition(CoreString(VRDevice::GetNodeName(4))));
    // The hand was reported last, so this drops it and leaves the eyes. The next poll, made here
    // by LateUpdate, removes the node, and asking for it afterwards gives the origin.
    Runtime().nodes.pop_back();
    device->LateUpdate();
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), device->GetLocalPosition(CoreString("HMD1_LeftHand")));
    EXPECT_FALSE(device->GetNodeTracker()->HasNode(CoreString("HMD1_LeftHand")));
    // Node names by index.
    EXPECT_STREQ(VRDevice::GetNodeName(2), VRDevice::GetNodeName(3));
    EXPECT_STREQ("", VRDevice::GetNodeName(6));
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), device->GetLocalPosition(CoreString(VRDevice::GetNodeName(6))));
    EXPECT_TRUE(device->GetLocalRotation(CoreString("")) == Quaternionf::Identity());
}

TEST_F(VRStereoTest, PositionalTrackingOffKeepsTheEyesOnTheXAxisAndBadValuesAreNeutral)
{
    Runtime().trackedNodes = true;
    const float nan = std::nanf("");
    // The eyes are 0.064 apart and their midpoint is well away from the origin. With positional
    // tracking off the separation is all that is kept: the eyes come out at -0.032 and 0.032 on x,
    // with y and z at 0 and the centre at the origin.
    Runtime().nodes = {Node("HMD1_LeftEye", Vector3f(-0.5f, 1.7f, 0.2f)),
                       Node("HMD1_RightEye", Vector3f(-0.436f, 1.7f, 0.2f)),
                       Node("HMD1_Tracker", Vector3f(nan, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f))};
    VRDevice* device = StartRecorder();
    // Set before PreUpdate, because the poll is what turns the reported positions into the stored
    // ones.
    device->SetPositionalTrackingDisabled(true);
    device->PreUpdate();
    ExpectVector(Vector3f(-0.032f, 0.0f, 0.0f), device->GetLocalPosition(CoreString("HMD1_LeftEye")));
    ExpectVector(Vector3f(0.032f, 0.0f, 0.0f), device->GetLocalPosition(CoreString("HMD1_RightEye")));
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), device->GetLocalPosition(CoreString("HMD1_CenterEye")));
    EXPECT_NEAR(0.064f, device->GetStereoSeparation(), 1e-5f);
    // A NaN position is read back as the origin and an all-zero quaternion as identity, so neither
    // can spread into the matrices built from a node.
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), device->GetLocalPosition(CoreString("HMD1_Tracker")));
    EXPECT_TRUE(device->GetLocalRotation(CoreString("HMD1_Tracker")) == Quaternionf::Identity());
}

TEST_F(VRStereoTest, ABoundCameraFollowsTheHeadAndResetRestoresIt)
{
    Runtime().trackedNodes = true;
    Runtime().nodes = {Node("HMD1_LeftEye", Vector3f(-0.032f, 0.1f, 0.0f)),
                       Node("HMD1_RightEye", Vector3f(0.032f, 0.1f, 0.0f))};
    VRDevice* device = StartRecorder();
    Camera& camera = MakeCamera();
    Camera& gone = MakeCamera();
    const Quaternionf start = EulerToQuaternion(Vector3f(0.0f, 1.5707963f, 0.0f));
    Transform& transform = TransformOf(camera);
    transform.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    transform.SetLocalRotation(start);
    // A global flag, set before the cameras are bound and cleared on the last line of the test so
    // that it does not reach the next one.
    SetPlayModeActiveThisFrame(true);
    device->PreUpdate();
    // Binding stores the camera's local pose as the base for the head. The head is midway between
    // the eyes at (0, 0.1, 0); a quarter turn about y leaves that vector alone, so the camera ends
    // up at (5, 0.1, 0).
    device->UpdateCameraNode(camera);
    device->UpdateCameraNode(gone);
    // The initial local pose is the origin of the head pose.
    ExpectVector(Vector3f(5.0f, 0.0f, 0.0f) + RotateVectorByQuat(start, Vector3f(0.0f, 0.1f, 0.0f)),
                 transform.GetLocalPosition());
    // The eye view: (1, 1, -1) times the inverse head pose times the inverse
    // initial pose.
    Matrix4x4f expected;
    // Read from right to left: the inverse of the initial pose takes world points into the
    // tracking space, the translation takes them to the right eye at (0.032, 0.1, 0), and the
    // scale flips z for a view that looks down -z.
    expected.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    expected.Translate(Vector3f(-0.032f, -0.1f, 0.0f));
    Matrix4x4f initialInverse;
    initialInverse.SetTRInverse(Vector3f(5.0f, 0.0f, 0.0f), start);
    expected *= initialInverse;
    Matrix4x4f view;
    ExpectMatrix(expected, device->GetStereoViewMatrix(view, camera, 1));
    const int32_t resets = Runtime().resets;
    // One of the two bound cameras is destroyed before the reset, so restoring the poses has to
    // cope with a camera that no longer exists. It was the second object made, hence index 1 in
    // the list; left there, TearDown would destroy it again.
    DestroyObjectHighLevel(gone.GetGameObjectPtr(), true);
    m_Roots.erase(m_Roots.begin() + 1);
    device->ResetNodes();
    ExpectVector(Vector3f(5.0f, 0.0f, 0.0f), transform.GetLocalPosition());
    EXPECT_TRUE(CompareApproximatelyQuaternion(start, transform.GetLocalRotation(), 1e-5f));
    EXPECT_EQ(resets + 1, Runtime().resets);
    // The reset restores the cameras and keeps the nodes: left eye, right eye and the derived
    // centre.
    EXPECT_EQ(3u, device->GetNodeTracker()->GetNodeCount());
    SetPlayModeActiveThisFrame(false);
}

// --- Controllers ---

TEST_F(VRStereoTest, ControllersBecomeJoysticksAndTheAnyJoystickRowFollowsTheCombinedRule)
{
    Runtime().trackedNodes = true;
    Runtime().controllers = true;
    VRControllerRecord left = Controller("VR Stereo Pad");
    left.buttons[0] = 1;
    left.axes[3] = 0.5f;
    VRControllerRecord again = Controller("VR Stereo Pad");
    again.buttons[1] = 1;
    Runtime().controllerRecords = {left, again};
    VRDevice* device = StartRecorder();
    // One frame: the poll, then the input's end of frame.
    const auto frame = [&]
    {
        device->PreUpdate();
        // The key is read between the poll and InputEndFrame, so the result is what a script would
        // see in that frame. Joystick number 0 stands for any joystick.
        const bool held = m_Input->GetKey(JoystickButtonToKeyCode(0, 0));
        m_Input->InputEndFrame();
        return held;
    };
    const bool first = frame();
    const int32_t joystick = FindOrAddJoystickName(CoreString("VR Stereo Pad"), false);
    ASSERT_GE(joystick, 0);
    // One name in two records: one joystick, both buttons on it.
    EXPECT_TRUE(m_Input->GetKey(JoystickButtonToKeyCode(joystick + 1, 0)));
    // Number 0 is taken by the any-joystick row, so the joystick at index i of the name list is
    // number i + 1.
    EXPECT_TRUE(m_Input->GetKey(JoystickButtonToKeyCode(joystick + 1, 1)));
    EXPECT_FLOAT_EQ(0.5f, m_Input->GetJoystickAxis(joystick + 1, 3));
    // Joystick 0 (any joystick) follows the combined rule: when the VR state
    // changed from the last poll, down only when the window's input held it
    // too; when unchanged, down when either holds it. The first poll is a
    // change (from not reported) with nothing held: up.
    EXPECT_FALSE(first);
    // Unchanged: the VR record alone holds it down.
    EXPECT_TRUE(frame());
    // The VR record releases it (a change) while it was held: up.
    Runtime().controllerRecords[0].buttons[0] = 0;
    EXPECT_FALSE(frame());
    // Released by VR without change while the window's own joystick holds it:
    // down.
    m_Input->SetKeyState(JoystickButtonToKeyCode(0, 0), true);
    // VR reports the button released in this poll and in the one before, so the state is unchanged
    // and the window's key is enough to hold it down.
    EXPECT_TRUE(frame());
    // A controller that stops reporting is disconnected.
    Runtime().controllerRecords.clear();
    device->PreUpdate();
    dynamic_array<CoreString> names(kMemVR);
    GetRegisteredJoystickNames(names);
    // The entry of a disconnected controller stays in the list with its name emptied, so the
    // joysticks behind it keep their numbers.
    ASSERT_GT(names.size(), size_t(joystick));
    EXPECT_STREQ("", names[size_t(joystick)].c_str());
}
} // namespace
