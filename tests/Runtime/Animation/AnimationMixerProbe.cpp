// Evaluates a mixer (plain and normalized) and a three-layer layer mixer
// over the binding-set fake and prints every input, weight, default and
// result as one JSON object, for mixer_check.py to recompute on its own.

#include <cmath>
#include <cstdio>

#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Core/Memory/CoreStartup.h"

using aptest::PosePlayable;

namespace
{
// The poses, the printers and the binding-set fake all use these counts, so the printed arrays
// have the same lengths throughout.
constexpr uint32_t kFloats = 4, kPositions = 3, kRotations = 3;

// A fixed seed makes every run print the same inputs. All draws share it, so an extra draw changes
// every value after it.
uint32_t s_Seed = 12345;
// A linear congruential step that relies on unsigned wraparound. The upper 24 bits divided by 2^24
// give a value from 0 up to but not including 1, which a float holds exactly: 8388608 gives 0.5.
float Next()
{
    s_Seed = s_Seed * 1664525u + 1013904223u;
    return float(s_Seed >> 8) / float(1u << 24);
}

// Values in -2..2; rotations near the identity (w > 0.7) so that every
// blend stays in one hemisphere.
PosePlayable* RandomPose(PlayableGraph& graph)
{
    PosePlayable* pose = aptest::Add<PosePlayable>(graph);
    // Each channel is written with a chance of about 0.7, so the mixers also meet inputs that
    // leave channels out.
    for (uint32_t i = 0; i < kFloats; ++i)
        if (Next() < 0.7f)
            pose->Float(i, Next() * 4.0f - 2.0f);
    for (uint32_t i = 0; i < kPositions; ++i)
        if (Next() < 0.7f)
            pose->Position(i, math::float3(Next() * 4 - 2, Next() * 4 - 2, Next() * 4 - 2));
    for (uint32_t i = 0; i < kRotations; ++i)
        if (Next() < 0.7f)
        {
            const float x = Next() - 0.5f, y = Next() - 0.5f, z = Next() - 0.5f;
            // Dividing (x, y, z, 1) by its length makes a unit quaternion. With each part at most
            // 0.5 in size, n is at most sqrt(1.75), about 1.323, so w is at least about 0.756.
            const float n = std::sqrt(x * x + y * y + z * z + 1.0f);
            pose->Rotation(i, math::float4(x / n, y / n, z / n, 1.0f / n));
        }
    return pose;
}

// Writes one array per kind of value, with null for a channel the pose does not write, so that
// positions in the array still match channel indices. The size is tested before the flag, which
// keeps an array that is too short from being read.
void PrintPose(const PosePlayable& pose)
{
    std::printf("{\"f\":[");
    for (uint32_t i = 0; i < kFloats; ++i)
        i < pose.floats.size() && pose.writeFloat[i] ? std::printf("%s%.9g", i ? "," : "", pose.floats[i])
                                                     : std::printf("%snull", i ? "," : "");
    std::printf("],\"p\":[");
    for (uint32_t i = 0; i < kPositions; ++i)
    {
        const bool on = i < pose.positions.size() && pose.writePosition[i];
        on ? std::printf("%s[%.9g,%.9g,%.9g]", i ? "," : "", pose.positions[i].x, pose.positions[i].y,
                         pose.positions[i].z)
           : std::printf("%snull", i ? "," : "");
    }
    std::printf("],\"q\":[");
    for (uint32_t i = 0; i < kRotations; ++i)
    {
        const bool on = i < pose.rotations.size() && pose.writeRotation[i];
        // The conditional yields a temporary, which the reference keeps alive until the end of
        // this pass.
        const math::float4& q = on ? pose.rotations[i] : math::float4();
        on ? std::printf("%s[%.9g,%.9g,%.9g,%.9g]", i ? "," : "", q.x, q.y, q.z, q.w)
           : std::printf("%snull", i ? "," : "");
    }
    std::printf("]}");
}

// Prints the same JSON shape as PrintPose, so results and inputs can be compared index by index.
// Here the mask decides between value and null, and the state's arrays have these lengths because
// the fake was built with the same counts.
void PrintState(const AnimationNodeState& state)
{
    const ValueArray& v = *state.m_Values;
    const ValueArrayMask& m = *state.m_ValuesMask;
    std::printf("{\"f\":[");
    for (uint32_t i = 0; i < kFloats; ++i)
        m.m_FloatValues[i] ? std::printf("%s%.9g", i ? "," : "", v.m_FloatValues[i])
                           : std::printf("%snull", i ? "," : "");
    std::printf("],\"p\":[");
    for (uint32_t i = 0; i < kPositions; ++i)
        m.m_PositionValues[i] ? std::printf("%s[%.9g,%.9g,%.9g]", i ? "," : "", v.m_PositionValues[i].x,
                                            v.m_PositionValues[i].y, v.m_PositionValues[i].z)
                              : std::printf("%snull", i ? "," : "");
    std::printf("],\"q\":[");
    for (uint32_t i = 0; i < kRotations; ++i)
    {
        const math::float4& q = v.m_QuaternionValues[i];
        m.m_QuaternionValues[i] ? std::printf("%s[%.9g,%.9g,%.9g,%.9g]", i ? "," : "", q.x, q.y, q.z, q.w)
                                : std::printf("%snull", i ? "," : "");
    }
    std::printf("]}");
}
} // namespace

int main()
{
    InitializeCore();
    {
        // The enclosing block destroys the graph, the fake and the outputs before main returns.
        smtest::ScopedGraph scoped;
        PlayableGraph& graph = *scoped.Get();
        aptest::BindingSetFake fake(kFloats, kPositions, kRotations);
        for (uint32_t i = 0; i < kRotations; ++i)
        {
            // Keeps the quaternion at unit length, since the square of 0.1 * i is 0.01 * i * i.
            // Index 0 is the identity; index 1 has n of about 1.005 and gives roughly (0.0995, 0,
            // 0, 0.995).
            const float n = std::sqrt(1.0f + 0.01f * float(i * i));
            fake.defaults->m_QuaternionValues[i] = math::float4(0.1f * float(i) / n, 0.0f, 0.0f, 1.0f / n);
        }
        std::printf("{\"defaults\":");
        // This pose stays outside the graph and serves only to print the defaults through
        // PrintPose. Every channel is set, so none comes out as null.
        PosePlayable defaults;
        for (uint32_t i = 0; i < kFloats; ++i)
            defaults.Float(i, fake.defaults->m_FloatValues[i]);
        for (uint32_t i = 0; i < kPositions; ++i)
            defaults.Position(i, fake.defaults->m_PositionValues[i]);
        for (uint32_t i = 0; i < kRotations; ++i)
            defaults.Rotation(i, fake.defaults->m_QuaternionValues[i]);
        PrintPose(defaults);

        // The weights add up to 0.7 rather than 1, so that normalizing has something to change.
        const float weights[] = {0.2f, 0.35f, 0.15f};
        std::printf(",\"mixer\":{\"weights\":[%.9g,%.9g,%.9g],\"inputs\":[", weights[0], weights[1], weights[2]);
        AnimationMixerPlayable* mixer = aptest::Add<AnimationMixerPlayable>(graph);
        for (uint32_t k = 0; k < 3; ++k)
        {
            PosePlayable* pose = RandomPose(graph);
            aptest::Feed(graph, pose, mixer, weights[k]);
            std::printf("%s", k ? "," : "");
            PrintPose(*pose);
        }
        std::printf("]");
        // Both passes use the same mixer and inputs, and differ in the flag alone. Each gets a new
        // state, so the first result cannot leak into the second.
        for (bool normalize : {false, true})
        {
            mixer->m_NormalizeWeights = normalize;
            AnimationNodeOutput output{fake.NewState(), false};
            mixer->Evaluate(fake.constant, fake.input, output);
            std::printf(",\"%s\":", normalize ? "normalized" : "plain");
            PrintState(*output.m_State);
        }

        const float layerWeights[] = {1.0f, 0.6f, 0.5f};
        // The additive flags are plain text here and must be kept in step with the layer made
        // additive below. The leading brace closes the mixer object.
        std::printf("},\"layers\":{\"weights\":[%.9g,%.9g,%.9g],\"additive\":[false,false,true],\"inputs\":[",
                    layerWeights[0], layerWeights[1], layerWeights[2]);
        AnimationLayerMixerPlayable* layers = aptest::Add<AnimationLayerMixerPlayable>(graph);
        for (uint32_t k = 0; k < 3; ++k)
        {
            PosePlayable* pose = RandomPose(graph);
            aptest::Feed(graph, pose, layers, layerWeights[k]);
            std::printf("%s", k ? "," : "");
            PrintPose(*pose);
        }
        // The flag is set once all three inputs are connected, and the layer mixer gets its memory
        // for these bindings before it is evaluated.
        layers->GetLayer(2)->m_Additive = true;
        layers->AllocateMemory(fake.bindings);
        AnimationNodeOutput output{fake.NewState(), false};
        layers->Evaluate(fake.constant, fake.input, output);
        std::printf("],\"result\":");
        PrintState(*output.m_State);
        // Closes the layers object and then the outer one.
        std::printf("}}\n");
    }
    return 0;
}
