/*
 * Checks how the device turns projection, view, world and stereo matrices into the values handed
 * to shaders, and how matrix stacks and scopes save and restore state. Matrices are column-major,
 * so element i lies in row i % 4 and column i / 4. Tests set matrices on a device local to the
 * test and then read back the derived products, dirty bits or frustum planes. Those that register
 * their device with SetMainGfxDevice clear it again before the device goes out of scope. Setting a
 * view resets the world matrix, so the order of the setters matters.
 */
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Support/LogCapture.h"

using namespace gfxtest;

namespace
{
// Adds nothing to the fixture and only gives these tests their suite name.
class GfxDeviceMatrices : public GfxDeviceFixture
{
};

// Clip depth of a point at view distance d (looking down -z) after the
// device conversion.
float DeviceDepth(const Matrix4x4f& m, float distance)
{
    // With x and y at 0, just the third and fourth columns of the depth row (10, 14) and the w row
    // (11, 15) contribute.
    const float z = -distance;
    const float clipZ = m[10] * z + m[14];
    const float clipW = m[11] * z + m[15];
    return clipZ / clipW;
}

// A 60 degree field of view with aspect 1, near plane 1 and far plane 100. The depth checks and
// the frustum test below rely on these distances.
Matrix4x4f Perspective()
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    return m;
}

TEST_F(GfxDeviceMatrices, NativeDepthRangeLeavesTheMatrixBitForBit)
{
    NullGfxDevice device;
    for (bool invert : {false, true})
    {
        Matrix4x4f m = Perspective();
        // Negative zero compares equal to zero, so a float comparison would miss a lost sign. The
        // memcmp below catches it, as well as any other rewrite of the elements, with invert set
        // or not.
        m[3] = -0.0f;
        const Matrix4x4f before = m;
        device.CalculateDeviceProjectionMatrix(m, true, invert);
        EXPECT_EQ(0, std::memcmp(m.m_Data, before.m_Data, sizeof(m.m_Data)));
    }
}

TEST_F(GfxDeviceMatrices, ConversionMapsNearAndFarToTheDeviceRange)
{
    NullGfxDevice device;
    for (bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        GetGraphicsCaps().usesReversedZBuffer = reversed;
        Matrix4x4f m = Perspective();
        device.CalculateDeviceProjectionMatrix(m, false, false);
        // The near plane, at distance 1, maps to 0 in the forward range and to 1 in the reversed
        // one; the far plane, at 100, maps to the opposite end.
        EXPECT_NEAR(DeviceDepth(m, 1.0f), reversed ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(DeviceDepth(m, 100.0f), reversed ? 0.0f : 1.0f, 1e-5f);
    }
}

TEST_F(GfxDeviceMatrices, InvertNegatesRowOne)
{
    NullGfxDevice device;
    Matrix4x4f m;
    // The values 1 to 16 leave no element at zero, where a change of sign would not show up in the
    // comparison. Element 5, for example, goes from 6 to -6.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1);
    const Matrix4x4f before = m;
    device.CalculateDeviceProjectionMatrix(m, false, true);
    for (int i : {1, 5, 9, 13})
        EXPECT_EQ(m[i], -before[i]) << i;
    // Row 2 (elements 2, 6, 10 and 14) is left out because the depth conversion rewrites it.
    for (int i : {0, 3, 4, 7, 8, 11, 12, 15})
        EXPECT_EQ(m[i], before[i]) << i;
}

TEST_F(GfxDeviceMatrices, InvertProjectionFlipsOnceAndSetsTheSign)
{
    BaseMatrixDevice device;
    SetMainGfxDevice(&device);
    device.SetProjectionMatrix(Perspective());
    // A copy, so that it keeps the upright values after the flip.
    const Matrix4x4f upright = device.GetDeviceProjectionMatrix();
    device.ClearMatrixDirtyBits();
    device.SetInvertProjectionMatrix(true);
    // The repeated call must leave the flip in place: negating the row a second time would bring
    // back the upright matrix.
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& flipped = device.GetDeviceProjectionMatrix();
    EXPECT_EQ(flipped[5], -upright[5]);
    EXPECT_EQ(flipped[13], -upright[13]);
    EXPECT_EQ(flipped[0], upright[0]);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVectorProjectionParams].x, -1.0f);
    // The bits were cleared just before the flip, so 2 is what the projection change alone raises.
    // The view bit, 1, stays clear.
    EXPECT_EQ(device.GetMatrixDirtyBits(), 2u);
    Matrix4x4f expectedVP;
    // The product is projection times view and uses the flipped device matrix, so the
    // view-projection must have been rebuilt by the flip itself.
    MultiplyMatrices4x4(&flipped, &device.GetViewMatrix(), &expectedVP);
    EXPECT_TRUE(
        MatricesApproximatelyEqual(device.GetBuiltinParamValues().matrices[kBuiltinMatrixViewProjection], expectedVP));
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(device.GetDeviceProjectionMatrix()[5], upright[5]);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVectorProjectionParams].x, 1.0f);
    // The device lives on the stack, so the global pointer must not outlast it.
    SetMainGfxDevice(nullptr);
}

// A projection set after the view reaches the view-projection at once (the
// sky sets its own projection, then only its world matrix).
TEST_F(GfxDeviceMatrices, AProjectionSetAfterTheViewUpdatesTheViewProjection)
{
    BaseMatrixDevice device;
    SetMainGfxDevice(&device);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, -1.0f, 10.0f));
    device.SetProjectionMatrix(Perspective());
    device.SetViewMatrix(view);
    Matrix4x4f sky = Perspective();
    // Changing two elements of the depth row is enough to make the result differ from the
    // view-projection computed when the view was set.
    sky.Get(2, 2) = -1.0f;
    sky.Get(2, 3) = -0.006f;
    device.SetProjectionMatrix(sky);
    Matrix4x4f expectedVP;
    // The expected value takes the device projection, not sky itself, because the conversion may
    // have changed the depth row.
    MultiplyMatrices4x4(&device.GetDeviceProjectionMatrix(), &view, &expectedVP);
    EXPECT_TRUE(
        MatricesApproximatelyEqual(device.GetBuiltinParamValues().matrices[kBuiltinMatrixViewProjection], expectedVP));
    SetMainGfxDevice(nullptr);
}

TEST_F(GfxDeviceMatrices, ViewResetsWorldAndWorldViewFollowsTheWorld)
{
    NullGfxDevice device;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(4.0f, 0.0f, 0.0f));
    device.SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
    device.SetViewMatrix(view);
    // Setting the view drops the world matrix set before it, so a caller must set the world after
    // the view.
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity());
    EXPECT_EQ(device.GetMatrixDirtyBits() & 1u, 1u);
    Matrix4x4f inverse;
    // A view multiplied by its inverse gives identity. With a pure translation of -10 this comes
    // out exact, so no tolerance is needed.
    MultiplyMatrices4x4(&view, &device.GetBuiltinParamValues().matrices[kBuiltinMatrixInverseView], &inverse);
    EXPECT_TRUE(inverse.IsIdentity());

    // The world has to be set again after the view reset it. The origin then moves by 4 in x from
    // the world and by -10 in z from the view.
    device.SetWorldMatrix(world);
    const Vector3f p = device.GetWorldViewMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.z, -10.0f);
}

TEST_F(GfxDeviceMatrices, StereoMatricesStoreSupportedKindsOnly)
{
    NullGfxDevice device;
    SetMainGfxDevice(&device);
    // With the native depth range the projection needs no conversion, so the plain product of
    // projection and view is the expected result.
    GetGraphicsCaps().usesNativeDepthRange = true;
    Matrix4x4f projection = Perspective();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    device.SetStereoMatrix(1, kStereoMatrixProjection, projection);
    device.SetStereoMatrix(1, kStereoMatrixView, view);
    Matrix4x4f out, expected;
    // The view-projection of eye 1 was not set directly; it is derived from the projection and
    // view stored for that eye.
    device.GetStereoMatrix(1, kStereoMatrixViewProjection, out);
    MultiplyMatrices4x4(&projection, &view, &expected);
    EXPECT_TRUE(MatricesApproximatelyEqual(out, expected));
    // Eye 0 was not written, so it still holds identity.
    device.GetStereoMatrix(0, kStereoMatrixView, out);
    EXPECT_TRUE(out.IsIdentity());

    // Eye 2 addresses eye 0, or both eyes with stereo on.
    device.SetStereoMatrix(2, kStereoMatrixKind16, view);
    device.GetStereoMatrix(0, kStereoMatrixKind16, out);
    EXPECT_TRUE(MatricesApproximatelyEqual(out, view));
    device.GetStereoMatrix(1, kStereoMatrixKind16, out);
    EXPECT_TRUE(out.IsIdentity());
    device.SetStereoEnabled(true);
    device.SetStereoMatrix(2, kStereoMatrixKind17, view);
    device.GetStereoMatrix(1, kStereoMatrixKind17, out);
    EXPECT_TRUE(MatricesApproximatelyEqual(out, view));

    LogCapture log;
    device.SetStereoMatrix(0, kStereoMatrixUnused, projection);
    device.GetStereoMatrix(0, kStereoMatrixUnused, out);
    device.SetStereoMatrix(0, 9, projection);
    // Two sets are refused, the unused kind and the out-of-range kind 9, while one get is refused.
    // Each logs its own message.
    EXPECT_EQ(log.Count("Trying to set an unsupported stereo matrix."), 2);
    EXPECT_EQ(log.Count("Trying to get an unsupported stereo matrix."), 1);
    // Reading eye 0 again shows that the refused calls did not overwrite a stored matrix.
    device.GetStereoMatrix(0, kStereoMatrixKind16, out);
    EXPECT_TRUE(MatricesApproximatelyEqual(out, view));
    SetMainGfxDevice(nullptr);
}

TEST_F(GfxDeviceMatrices, StereoEyeDrawsFollowTheMaskInSinglePassOnly)
{
    NullGfxDevice device;
    // Single-pass stereo has not been switched on for this device, so the draw goes ahead.
    EXPECT_TRUE(device.ShouldDrawForStereoEye(0, 0, 1));
    device.SetStereoEyeIndexFlag(true);
    // The flag is a bool on the setter but reaches shaders as a float in the x component.
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVectorStereoEyeIndex].x, 1.0f);
}

TEST(GfxMatrixHelpers, TransposeSwapsRowsAndColumns)
{
    float in[16], out[16];
    for (int i = 0; i < 16; ++i)
        in[i] = static_cast<float>(i);
    TransposeMatrix(in, out);
    // Each element has a different value, so a misplaced one shows. For example, in[1] must arrive
    // at out[4].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[c * 4 + r], in[r * 4 + c]);
}
} // namespace

namespace
{
TEST(MatrixStack, ResetLeavesOneIdentityAndRefusesToOverflowOrEmpty)
{
    MatrixStack stack;
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1, 2, 3));
    // The loop starts at 1 because a new stack already holds one matrix: kCapacity - 1 pushes fill
    // it.
    for (int32_t i = 1; i < MatrixStack::kCapacity; ++i)
        ASSERT_TRUE(stack.Push(moved));
    {
        LogCapture logs;
        EXPECT_FALSE(stack.Push());
        EXPECT_EQ(logs.Count("Matrix stack full depth reached"), 1);
        // A refused push leaves the depth as it was, so a caller must check the result before
        // making the matching pop.
        EXPECT_EQ(stack.GetDepth(), MatrixStack::kCapacity);
    }
    stack.Reset();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(stack.GetMatrix().IsIdentity());
    LogCapture logs;
    // The last matrix cannot be popped, so GetMatrix has a top to return even after one pop too
    // many.
    EXPECT_FALSE(stack.Pop());
    EXPECT_EQ(logs.Count("Matrix stack empty"), 1);
    EXPECT_EQ(stack.GetDepth(), 1);

    // A push copies the top; a pop brings the one below back.
    stack.SetMatrix(moved);
    EXPECT_TRUE(stack.Push());
    // Overwrites only the top copy. Getting moved back after the pop shows that the entry below
    // was left alone.
    stack.SetMatrix(Matrix4x4f());
    EXPECT_TRUE(stack.Pop());
    EXPECT_EQ(std::memcmp(stack.GetMatrix().m_Data, moved.m_Data, sizeof(moved.m_Data)), 0);
}
// Whether a world point lies inside all six of the device's frustum planes.
bool InsideDevicePlanes(const GfxDevice& device, const Vector3f& p)
{
    // The six planes lie one after another in the vectors, with their normals pointing inwards. A
    // negative distance means outside, and a point exactly on a plane counts as inside.
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f& plane = device.GetBuiltinParamValues().vectors[kBuiltinVectorCameraWorldClipPlanes0 + i];
        if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0.0f)
            return false;
    }
    return true;
}

TEST_F(GfxDeviceMatrices, ScopesPutTheMatricesBackWithTheFrustumPlanesOfTheRestoredOnes)
{
    // A camera at x = 50 looking down -z through a 60 degree frustum from 1
    // to 100; the pass inside the scope draws with a unit orthographic box.
    Matrix4x4f view;
    // A view matrix moves the world against the camera, so a camera at x = 50 needs a translation
    // of -50.
    view.SetTranslate(Vector3f(-50.0f, 0.0f, 0.0f));
    const Matrix4x4f projection = Perspective();
    const Vector3f inCameraFrustum(50.0f, 0.0f, -50.0f);
    const Vector3f inPassBox(0.5f, 0.5f, 0.0f);
    for (bool allThree : {true, false})
    {
        SCOPED_TRACE(allThree ? "matrices scope" : "view-projection scope");
        NullGfxDevice device;
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        // Setting the matrices is followed by this explicit call here, but nothing calls it after
        // the scope ends below. The scope has to bring the planes up to date itself when it
        // restores.
        UpdateDeviceFrustumPlanes(device);
        EXPECT_TRUE(InsideDevicePlanes(device, inCameraFrustum));
        EXPECT_FALSE(InsideDevicePlanes(device, inPassBox));
        EXPECT_FALSE(InsideDevicePlanes(device, Vector3f(50.0f, 0.0f, 10.0f))) << "behind the camera";
        {
            // The optionals let one block hold either kind of scope. Whichever was created
            // restores the matrices when the block ends.
            std::optional<GfxDeviceMatricesScope> matrices;
            std::optional<GfxDeviceViewProjScope> viewProjection;
            if (allThree)
                matrices.emplace(device);
            else
                viewProjection.emplace(device);
            LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
            UpdateDeviceFrustumPlanes(device);
            // Each test point lies in just one of the two volumes, so planes left over from the
            // other matrices would fail both checks.
            EXPECT_TRUE(InsideDevicePlanes(device, inPassBox));
            EXPECT_FALSE(InsideDevicePlanes(device, inCameraFrustum));
        }
        EXPECT_TRUE(MatricesApproximatelyEqual(device.GetViewMatrix(), view));
        EXPECT_TRUE(MatricesApproximatelyEqual(device.GetProjectionMatrix(), projection));
        EXPECT_TRUE(InsideDevicePlanes(device, inCameraFrustum)) << "the planes follow the restored matrices";
        EXPECT_FALSE(InsideDevicePlanes(device, inPassBox));
        // Normalised: the near plane lies one unit in front of the camera.
        const Vector4f& nearPlane = device.GetBuiltinParamValues().vectors[kBuiltinVectorCameraWorldClipPlanes0 + 4];
        // With z = -1 and w = -1 the distance is -z - 1: 0 at z = -1, 49 at z = -50 and -11 for
        // the point at z = 10 behind the camera.
        EXPECT_NEAR(nearPlane.z, -1.0f, 1e-5f);
        EXPECT_NEAR(nearPlane.w, -1.0f, 1e-4f);
    }
}

// Records the order in which the scope calls the save and restore hooks, and leaves the memory
// passed to them untouched.
class StereoConstantsDevice : public NullGfxDevice
{
public:
    void SaveStereoConstants(void*) override { calls.push_back("save"); }
    void RestoreStereoConstants(const void*) override { calls.push_back("restore"); }
    std::vector<std::string> calls;
};

TEST_F(GfxDeviceMatrices, StereoConstantsAreKeptOnlyAcrossASinglePassStereoScope)
{
    for (int32_t mode : {0, 1, 2})
    {
        StereoConstantsDevice device;
        device.SetSinglePassStereo(mode);
        {
            // Whether to restore is settled when the scope is created. If the destructor looked at
            // the mode again it would find 0 and skip the restore.
            StereoConstantsScope scope(device);
            // A mode switched off inside the scope still restores what was saved.
            device.SetSinglePassStereo(0);
        }
        // The calls are compared after the block because the restore comes from the scope's
        // destructor. Mode 0 must record neither call.
        EXPECT_EQ(device.calls, mode == 0 ? std::vector<std::string>{} : (std::vector<std::string>{"save", "restore"}))
            << "mode " << mode;
    }
}
} // namespace
