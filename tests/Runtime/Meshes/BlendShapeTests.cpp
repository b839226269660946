// Blend shapes: adding frames with their refusals, frame reads, the weights
// applied to vertices and sampled for single vertices, and the weight binding
// registered with the animation module.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Meshes/BlendShapeDeformation.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/AnimationModuleRecorder.h"

namespace
{
using meshtest::MeshFixture;

// Only one entry is non-zero, so a frame built from the result moves a single vertex. The vertex
// must lie below count, since operator[] does not check it.
std::vector<Vector3f> Deltas(uint32_t count, uint32_t vertex, const Vector3f& delta)
{
    std::vector<Vector3f> deltas(count, Vector3f(0, 0, 0));
    deltas[vertex] = delta;
    return deltas;
}

// AddFrame returns nullptr when it takes a frame and a message when it refuses one. A channel can
// grow only while it is the last: "a" is refused at 200, though that is above its 100, because "b"
// was added since. For the last channel the weight must be strictly greater, so both 50 and 100
// fail after 100.
TEST(BlendShapeFrames, AddingFramesFollowsTheNameAndWeightRules)
{
    BlendShapeData shapes;
    const std::vector<Vector3f> d = Deltas(3, 1, Vector3f(1, 0, 0));
    EXPECT_EQ(shapes.AddFrame("a", 100, d.data(), nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(shapes.AddFrame("b", 100, d.data(), nullptr, nullptr, 3), nullptr);
    EXPECT_STREQ(shapes.AddFrame("a", 200, d.data(), nullptr, nullptr, 3), "Blend shape name already exists");
    EXPECT_STREQ(shapes.AddFrame("b", 50, d.data(), nullptr, nullptr, 3),
                 "Blend shape frame weight must be greather than previous frame weight");
    EXPECT_STREQ(shapes.AddFrame("b", 100, d.data(), nullptr, nullptr, 3),
                 "Blend shape frame weight must be greather than previous frame weight");
    EXPECT_EQ(shapes.shapes.size(), 2u) << "refusals change nothing";
    EXPECT_EQ(shapes.AddFrame("b", 150, d.data(), nullptr, nullptr, 3), nullptr);
    ASSERT_EQ(shapes.GetChannelCount(), 2u);
    // The frames of both channels lie in one array, and a channel keeps its start and count. "a"
    // takes frame 0, so "b" starts at 1 and its weights 100 and 150 fill frames 1 and 2.
    EXPECT_EQ(shapes.channels[1].frameIndex, 1);
    EXPECT_EQ(shapes.channels[1].frameCount, 2);
    EXPECT_EQ(shapes.GetFrameWeight(1, 1), 150.0f);
    EXPECT_EQ(shapes.channels[0].nameHash, ComputeCRC32OfString("a"));
    EXPECT_EQ(shapes.GetChannelIndex("b"), 1);
    EXPECT_EQ(shapes.GetChannelIndex("B"), -1);
    EXPECT_EQ(shapes.FindInconsistency(3), nullptr);
    EXPECT_NE(shapes.FindInconsistency(1), nullptr) << "a record for vertex 1 needs two vertices";
}

TEST(BlendShapeFrames, FramesStoreOnlyTheVerticesThatMove)
{
    BlendShapeData shapes;
    const std::vector<Vector3f> zero(3, Vector3f(0, 0, 0));
    std::vector<Vector3f> normals = zero;
    normals[2] = Vector3f(0, 0.5f, 0);
    ASSERT_EQ(shapes.AddFrame("flat", 10, zero.data(), nullptr, nullptr, 3), nullptr);
    // A frame without movement is still accepted and counted; it just owns no vertex records.
    EXPECT_EQ(shapes.shapes[0].vertexCount, 0u);
    EXPECT_FALSE(shapes.shapes[0].hasNormals);
    ASSERT_EQ(shapes.AddFrame("normal", 10, zero.data(), normals.data(), nullptr, 3), nullptr);
    ASSERT_EQ(shapes.shapes[1].vertexCount, 1u);
    EXPECT_TRUE(shapes.shapes[1].hasNormals);
    // "flat" added no records, so the first one in the shared array belongs to "normal". Its
    // position delta is zero: a normal delta alone is enough to keep vertex 2.
    EXPECT_EQ(shapes.vertices[0].index, 2u);

    // The 9s show that GetFrameVertices really writes: a zero read back cannot be left over from
    // the setup.
    std::vector<Vector3f> outVertices(3), outNormals(3, Vector3f(9, 9, 9));
    shapes.GetFrameVertices(0, 0, outVertices.data(), outNormals.data(), nullptr, 3);
    EXPECT_EQ(outNormals[2].y, 0.0f) << "zeroed, the frame has no normals";
    shapes.GetFrameVertices(1, 0, outVertices.data(), outNormals.data(), nullptr, 3);
    EXPECT_EQ(outNormals[2].y, 0.5f);
}

// Position (3 floats) and normal (3 floats) per vertex.
struct Deformed
{
    std::vector<float> base;
    BlendShapeData shapes;
    std::vector<float> Apply(std::vector<float> weights, bool normals = true) const
    {
        BlendShapeDeformation input;
        input.vertices = reinterpret_cast<const uint8_t*>(base.data());
        input.vertexCount = uint32_t(base.size() / 6);
        // Six floats of 4 bytes give a stride of 24, and the normal follows the three position
        // floats at byte 12.
        input.stride = 24;
        input.normalOffset = 12;
        input.hasNormals = normals;
        // The weights are a by-value parameter, so this pointer stays valid through the call
        // below.
        input.weights = weights.data();
        input.weightCount = uint32_t(weights.size());
        input.shapes = &shapes;
        std::vector<float> out(base.size());
        ApplyBlendShapes(input, reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }
};

TEST(BlendShapeApplication, WeightsPickAndBlendFrames)
{
    Deformed mesh;
    // With a base of zeros the output is the weighted delta itself.
    mesh.base.assign(6 * 6, 0.0f);
    // One frame at 100 moving vertex 5 by +2 in x (with a normal delta).
    const std::vector<Vector3f> move = Deltas(6, 5, Vector3f(2, 0, 0));
    const std::vector<Vector3f> turn = Deltas(6, 5, Vector3f(0, 1, 0));
    ASSERT_EQ(mesh.shapes.AddFrame("one", 100, move.data(), turn.data(), nullptr, 6), nullptr);
    struct Case
    {
        float weight, x, normalY;
    };
    // A weight of 50 on a frame at 100 applies half the delta: x = 2 * 0.5 = 1. Above the last
    // frame the result is held at the full delta, so 150 still gives 2. A tiny or negative weight
    // applies nothing; 0.00005 would otherwise leave 0.000001 in x, which the float comparison
    // with 0 would reject.
    for (const Case& c : {Case{50, 1, 0.5f}, Case{150, 2, 1}, Case{0.00005f, 0, 0}, Case{-20, 0, 0}})
    {
        const std::vector<float> out = mesh.Apply({c.weight});
        EXPECT_FLOAT_EQ(out[5 * 6 + 0], c.x) << c.weight;
        EXPECT_FLOAT_EQ(out[5 * 6 + 4], c.normalY) << c.weight;
    }
    EXPECT_FLOAT_EQ(mesh.Apply({50}, false)[5 * 6 + 4], 0.0f) << "a stream without normals keeps them";

    // Frames at 50 (+1 on y) and 100 (+1 on z) of vertex 0.
    Deformed two;
    two.base.assign(6, 0.0f);
    const std::vector<Vector3f> up = Deltas(1, 0, Vector3f(0, 1, 0));
    const std::vector<Vector3f> out = Deltas(1, 0, Vector3f(0, 0, 1));
    ASSERT_EQ(two.shapes.AddFrame("two", 50, up.data(), nullptr, nullptr, 1), nullptr);
    ASSERT_EQ(two.shapes.AddFrame("two", 100, out.data(), nullptr, nullptr, 1), nullptr);
    // 75 lies halfway between the frames at 50 and 100, (75 - 50) / 50 = 0.5, so each contributes
    // half of its delta.
    std::vector<float> blended = two.Apply({75});
    EXPECT_FLOAT_EQ(blended[1], 0.5f);
    EXPECT_FLOAT_EQ(blended[2], 0.5f);
    blended = two.Apply({25});
    EXPECT_FLOAT_EQ(blended[1], 0.5f) << "below the first frame: that frame scaled";
    EXPECT_FLOAT_EQ(blended[2], 0.0f);
    // Past the last frame there is no extrapolation: the frame at 100 applies in full and the one
    // at 50 not at all.
    blended = two.Apply({300});
    EXPECT_FLOAT_EQ(blended[1], 0.0f);
    EXPECT_FLOAT_EQ(blended[2], 1.0f);

    // Sampling four vertices component-wise.
    const uint32_t indices[4] = {5, 0, 5, 3};
    float positions[3][4] = {};
    float normals[3][4] = {};
    // Results are indexed by component first and sample second, and a vertex may be asked for
    // twice, as 5 is here. The temporary weight vector lives until the call's full expression
    // ends, which is long enough for its pointer.
    SampleBlendShapes(mesh.shapes, std::vector<float>{50}.data(), 1, indices, positions, normals);
    EXPECT_EQ(positions[0][0], 1.0f);
    EXPECT_EQ(positions[0][1], 0.0f);
    EXPECT_EQ(positions[0][2], 1.0f);
    EXPECT_EQ(normals[1][2], 0.5f);
}

// A renderer stand-in: a mesh and one weight per channel.
struct FakeRenderer
{
    Mesh* mesh = nullptr;
    std::vector<float> weights = std::vector<float>(4, 0.0f);
};
// The access callbacks below capture nothing, so the state they share with the test sits behind a
// function with a static object.
FakeRenderer& Renderer()
{
    static FakeRenderer renderer;
    return renderer;
}

class BlendShapeBinding : public MeshFixture
{
protected:
    void TearDown() override
    {
        // The test's module is gone by now: the slot is emptied first.
        SetAnimationModuleInterface(nullptr);
        UnregisterBlendShapeWeightBinding();
        SetSkinnedMeshWeightAccess(nullptr);
        // The static renderer outlives the test, so its mesh pointer and weights are reset here,
        // or the next test would start with them.
        Renderer() = FakeRenderer();
        MeshFixture::TearDown();
    }
};

TEST_F(BlendShapeBinding, PrefixedChannelNamesBindToTheRenderersWeights)
{
    // Without an animation module the binding waits in the class list.
    RegisterBlendShapeWeightBinding(Mesh::GetTypeStatic());
    ASSERT_NE(GetBlendShapeWeightBinding(), nullptr);
    size_t listed = 0;
    for (const ClassAnimationBinding& entry : GetClassAnimationBindings())
        listed += entry.binding == GetBlendShapeWeightBinding() ? 1 : 0;
    EXPECT_EQ(listed, 1u);
    // The binding is taken off the list so that the second registration, now with a module set,
    // starts afresh.
    UnregisterBlendShapeWeightBinding();

    RecordingAnimationModule animation;
    SetAnimationModuleInterface(&animation);
    RegisterBlendShapeWeightBinding(Mesh::GetTypeStatic());
    ASSERT_EQ(animation.registered.size(), 1u);
    EXPECT_EQ(animation.registered[0].kind, 20);
    AnimationBinding& binding = *animation.registered[0].binding;

    Mesh* mesh = MakeMesh();
    Fill(*mesh, 2, {0, 1, 1});
    const std::vector<Vector3f> d = Deltas(2, 0, Vector3f(1, 0, 0));
    mesh->GetWriteBlendShapeData().AddFrame("Smile", 100, d.data(), nullptr, nullptr, 2);
    mesh->GetWriteBlendShapeData().AddFrame("Blink", 100, d.data(), nullptr, nullptr, 2);
    // Static storage keeps the table alive after the test body, until TearDown takes the pointer
    // back.
    static const SkinnedMeshWeightAccess access = {
        [](Object&) { return Renderer().mesh; },
        [](Object&, uint32_t channel) { return Renderer().weights[channel]; },
        [](Object&, uint32_t channel, float weight) { Renderer().weights[channel] = weight; },
    };
    SetSkinnedMeshWeightAccess(&access);
    Renderer().mesh = mesh;

    uint32_t attribute = 0;
    EXPECT_FALSE(binding.GenerateBinding("Blink", false, attribute));
    EXPECT_FALSE(binding.GenerateBinding("blendShape.Blink", true, attribute));
    ASSERT_TRUE(binding.GenerateBinding("blendShape.Blink", false, attribute));
    // The attribute is the hash of the name after the "blendShape." prefix, the same value the
    // channel stores, so a channel can be found from the attribute alone.
    EXPECT_EQ(attribute, mesh->GetBlendShapeData().channels[1].nameHash);
    // The mesh passed here merely fills the object parameter: the callbacks ignore it and go to
    // Renderer(). "Blink" was added second, so its hash leads to weight 1.
    binding.SetFloatValue(mesh, attribute, 40.0f);
    EXPECT_EQ(Renderer().weights[1], 40.0f);
    EXPECT_EQ(binding.GetFloatValue(mesh, attribute), 40.0f);
    // Making a binding does not need the channel to exist. The lookup happens when the value is
    // set, and with no match the weights stay as they were.
    ASSERT_TRUE(binding.GenerateBinding("blendShape.Frown", false, attribute));
    binding.SetFloatValue(mesh, attribute, 3.0f);
    EXPECT_EQ(Renderer().weights, (std::vector<float>{0, 40, 0, 0})) << "no channel of that name";

    EXPECT_STREQ(BlendShapeAttributeFromPropertyPath(mesh, "m_BlendShapeWeights.Array.data[1]").c_str(),
                 "blendShape.Blink");
    // The mesh has channels 0 and 1, so index 2 has no name and gives an empty string, as does a
    // null object.
    EXPECT_STREQ(BlendShapeAttributeFromPropertyPath(mesh, "m_BlendShapeWeights.Array.data[2]").c_str(), "");
    EXPECT_STREQ(BlendShapeAttributeFromPropertyPath(nullptr, "m_BlendShapeWeights.Array.data[0]").c_str(), "");
    EXPECT_STREQ(BlendShapeWeightPropertyPath(12).c_str(), "m_BlendShapeWeights.Array.data[12]");
}
} // namespace
