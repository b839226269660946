// The GI environment: the flat and three-colour fills, the face texel
// centres, the spherical-harmonics projection of a uniform sky, and the
// frames that send, keep, resend and remove the environment by its hash.

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "tests/Runtime/GI/GISceneFixture.h"

// The buffer starts at -1, a value neither fill writes, so a texel or channel that a fill skips
// fails the comparison.
TEST(GIEnvironment, FlatAndTrilightFills)
{
    const int32_t n = 8;
    std::vector<float> buffer(size_t(6 * n * n * 4), -1.0f);
    FillFlatEnvironment(n, buffer.data(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // Six faces of 8 by 8 texels make 384 texels of four floats each. The grey of 0.5 comes back
    // as 0.214 because the fill converts from sRGB to linear: ((0.5 + 0.055) / 1.055)^2.4 is about
    // 0.214. Alpha is written as given.
    for (size_t i = 0; i < 384; ++i)
    {
        EXPECT_NEAR(buffer[i * 4 + 0], 0.214, 1e-3) << i;
        EXPECT_NEAR(buffer[i * 4 + 2], 0.214, 1e-3) << i;
        EXPECT_EQ(buffer[i * 4 + 3], 1.0f) << i;
    }

    FillTrilightEnvironment(n, buffer.data(), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1));
    // Red, green and blue stand for the three colours in argument order, so the lit channel tells
    // which colour a face received: the first goes to face 2, the third to face 3 and the second
    // to the four others. The buffer still holds the flat grey, so a face left unwritten would
    // show 0.214.
    const int expected[6] = {1, 1, 0, 2, 1, 1}; // the channel lit per face
    for (int face = 0; face < 6; ++face)
        for (size_t t : {size_t(0), size_t(n * n - 1)})
        {
            // The first and last texel of a face bound its range. Face 3 with t = 63 gives (3 * 64
            // + 63) * 4 = 1020, the first float of that face's last texel.
            const float* texel = &buffer[(size_t(face) * n * n + t) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(texel[c], c == expected[face] ? 1.0f : 0.0f, 1e-6) << face << " " << c;
            EXPECT_EQ(texel[3], 1.0f);
        }
}

TEST(GIEnvironment, FaceCentresAndUniformSkyProjection)
{
    // Centres lie half a texel inside the -1 to 1 range: (2 * 0 + 1) / 64 - 1 is -63/64, and (2 *
    // 63 + 1) / 64 - 1 is 63/64.
    EXPECT_FLOAT_EQ(FaceTexelCentre(0, 64), -63.0f / 64.0f);
    EXPECT_FLOAT_EQ(FaceTexelCentre(63, 64), 63.0f / 64.0f);

    const int32_t n = 64;
    std::vector<float> white(size_t(n * n * 4), 1.0f);
    SphericalHarmonicsL2 sh;
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f* bases = kGICubeFaceBases[face];
        // The face looks along the negated third basis vector. The same sh goes through the six
        // calls and gathers their sum, since the values checked below hold for the whole sphere
        // and not for one face.
        const Vector3f forward(-bases[2].x, -bases[2].y, -bases[2].z);
        ProjectFaceToSHFloat(white.data(), n, bases[0], bases[1], forward, 1.0f, false, sh);
    }
    for (int c = 0; c < 3; ++c)
    {
        // Each channel holds nine coefficients, with the constant term first, so c * 9 picks 0, 9
        // and 18. A white sky has no direction, so the other eight terms cancel over the sphere.
        EXPECT_NEAR(sh.sh[c * 9], 1.0f, 1e-3) << c;
        for (int i = 1; i < 9; ++i)
            EXPECT_NEAR(sh.sh[c * 9 + i], 0.0f, 1e-3) << c << " " << i;
    }

    float basis[9];
    EvaluateSHBasisL2(Vector3f(0, 0, 1), basis);
    // Along +z the linear z term is its bare constant, and the term at index 6 is 0.9461747 * (z *
    // z - 1/3), which gives the factor 2/3 at z = 1.
    EXPECT_FLOAT_EQ(basis[2], 0.4886025f);
    EXPECT_FLOAT_EQ(basis[6], 0.9461747f * (2.0f / 3.0f));
}

namespace
{
class GIEnvironmentTest : public gitest::GISceneDataTest
{
protected:
    void SetUp() override
    {
        GISceneDataTest::SetUp();
        m_Render = static_cast<RenderSettings*>(
            Object::Produce(&RenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The settings must sit in their slot before the manager updates the environment from
        // them. SyncWithCache then creates the update manager that Step() flushes.
        SetManagerInContext(kRenderSettingsSlot, m_Render);
        m_Render->SetAmbientMode(3);
        m_Manager = new EnlightenRuntimeManager();
        m_Manager->SyncWithCache();
    }
    void TearDown() override
    {
        // The manager goes while the settings are still in place, and the slot is cleared before
        // the object is freed so that it does not keep a dangling pointer.
        delete m_Manager;
        SetManagerInContext(kRenderSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Render);
        GISceneDataTest::TearDown();
    }
    // Environment updates and removals of one step.
    std::pair<int64_t, int64_t> Step()
    {
        // The kit's counters keep running across steps, so a step is measured as a difference. The
        // flush comes before the second reading so that queued work counts in this step.
        const Enlighten::KitStatistics before = Enlighten::GetKitStatistics();
        m_Manager->UpdateGIEnvironment();
        m_Manager->GetUpdateManager()->Flush();
        const Enlighten::KitStatistics after = Enlighten::GetKitStatistics();
        return {after.m_EnvironmentUpdates - before.m_EnvironmentUpdates,
                after.m_EnvironmentRemovals - before.m_EnvironmentRemovals};
    }
    RenderSettings* m_Render = nullptr;
    EnlightenRuntimeManager* m_Manager = nullptr;
};
} // namespace

TEST_F(GIEnvironmentTest, FramesSendTheEnvironmentWhenItsHashMoves)
{
    typedef std::pair<int64_t, int64_t> Sent;
    const struct
    {
        const char* what;
        std::function<void(RenderSettings&, EnlightenRuntimeManager&)> change;
        // The cases run in order on one manager, and each starts from the state the last one left:
        // "unchanged" expects nothing because "flat grey" has already been sent.
        Sent sent;
    } cases[] = {
        {"flat grey", [](RenderSettings& r, EnlightenRuntimeManager&) { r.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1)); }, Sent(1, 0)},
        {"unchanged", [](RenderSettings&, EnlightenRuntimeManager&) {}, Sent(0, 0)},
        {"reset", [](RenderSettings&, EnlightenRuntimeManager& m) { m.ResetGIEnvironmentHash(); }, Sent(1, 0)},
        {"trilight", [](RenderSettings& r, EnlightenRuntimeManager&) { r.SetAmbientMode(1); }, Sent(1, 0)},
        {"ground", [](RenderSettings& r, EnlightenRuntimeManager&) { r.SetAmbientGroundColor(ColorRGBAf(0, 0, 1, 1)); }, Sent(1, 0)},
        {"flat black", [](RenderSettings& r, EnlightenRuntimeManager&) {
             // Flat black has the zero hash, which stands for no environment, so the step removes
             // what was sent instead of sending black.
             r.SetAmbientMode(3);
             r.SetAmbientSkyColor(ColorRGBAf(0, 0, 0, 1));
         }, Sent(0, 1)},
        {"black again", [](RenderSettings&, EnlightenRuntimeManager&) {}, Sent(0, 0)},
        {"non-finite", [](RenderSettings& r, EnlightenRuntimeManager& m) {
             // The black cases left nothing to remove, so a valid grey is sent first. It is
             // flushed before Step() takes its first reading, which leaves just the removal caused
             // by the NaN to be counted.
             r.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
             m.UpdateGIEnvironment();
             m.GetUpdateManager()->Flush();
             r.SetAmbientSkyColor(ColorRGBAf(NAN, 0.5f, 0.5f, 1));
         }, Sent(0, 1)},
    };
    // The alpha of 0.5 does not keep black from having the zero hash.
    EXPECT_EQ(HashFlatAmbient(ColorRGBAf(0, 0, 0, 0.5f)), Hash128());
    for (const auto& c : cases)
    {
        c.change(*m_Render, *m_Manager);
        EXPECT_EQ(Step(), c.sent) << c.what;
    }
    // Realtime lightmaps off: the environment goes.
    m_Render->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(Step(), Sent(1, 0));
    m_Settings->GetGISettings().m_EnableRealtimeLightmaps = false;
    EXPECT_EQ(Step(), Sent(0, 1));
    // Six faces of 64 texels at 16 bytes each make 6144 bytes. The size is still reported after
    // the removal.
    EXPECT_EQ(m_Manager->GetEnvironmentState().m_BufferBytes, 8 * 8 * 96);
}
