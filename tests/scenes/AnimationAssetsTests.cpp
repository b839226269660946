// The animation assets an author's terms make (tools/scene-builder/
// AnimationAssets.h): a clip's muscle clip plays what its curves say on every
// component, bound as the player binds transforms and class properties; a
// legacy clip has curves only; a controller's names become the hashes the
// player matches, its transitions lead where they were told under their
// conditions; and each kind of wrong term is refused with its reason.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Animation/Core/StateMachine.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Lighting/Light.h"
#include "Support/EngineFixture.h"
#include "tools/scene-builder/AnimationAssets.h"

namespace
{
// Keeps the objects a test makes and destroys them after it. Tests hold references only and must
// not destroy the objects themselves.
class AnimationAssetsTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Newest first, so a controller goes before the clips it refers to, and all of them before
        // the base fixture takes down what they were made in.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyAndFreeObject(*it);
        EngineFixture::TearDown();
    }

    template<class T>
    T& Make()
    {
        // Made by type with instance id 0 and registered at once, since the tests point at clips
        // through PPtr. The object is reset before a test sees it and recorded so that TearDown
        // finds it.
        Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        m_Made.push_back(object);
        return *static_cast<T*>(object);
    }

    // In order of creation; TearDown relies on that when it walks backwards.
    std::vector<Object*> m_Made;
};

// Builds a key from as many components as value has: one for a float curve, three for a position,
// rotation or scale. Slopes left out become 0, which makes the curve flat at that key, so a
// straight line needs MakeLinearSlopes afterwards.
ClipKey Key(float time, std::vector<float> value, std::vector<float> in = {}, std::vector<float> out = {})
{
    ClipKey key;
    key.time = time;
    for (size_t c = 0; c < value.size(); ++c)
    {
        key.value[c] = value[c];
        key.inSlope[c] = c < in.size() ? in[c] : 0.0f;
        key.outSlope[c] = c < out.size() ? out[c] : 0.0f;
    }
    return key;
}

// Enough for the transform kinds. A float curve also needs its type and attribute set by the
// caller, because the path alone does not say which property it drives.
ClipCurveDefinition Curve(ClipCurveKind kind, const char* path, std::vector<ClipKey> keys)
{
    ClipCurveDefinition curve;
    curve.kind = kind;
    curve.path = path;
    curve.keys = std::move(keys);
    return curve;
}

uint32_t Crc(const char* text)
{
    return ComputeCRC32OfString(text);
}

// Each component's value at t by the cubic Hermite basis over the keys,
// held outside them: the curve as the description gives it.
double Hermite(const std::vector<ClipKey>& keys, uint32_t c, double t)
{
    // Besides holding the ends, these two returns keep the search below in range: past them t lies
    // strictly between the first and last key, so keys[i + 1] exists. A curve of one key is
    // answered here for any t.
    if (t <= keys.front().time)
        return keys.front().value[c];
    if (t >= keys.back().time)
        return keys.back().value[c];
    size_t i = 0;
    // A time exactly on an inner key stays in the segment that ends there, where s is 1 and the
    // result is that key's value.
    while (t > keys[i + 1].time)
        ++i;
    const ClipKey& a = keys[i];
    const ClipKey& b = keys[i + 1];
    // Slopes are per second while s runs from 0 to 1, so they are scaled by dt below. For the
    // position's x at 0.25 the keys are 0 and 1, dt is 0.5 and s is 0.5: 0.125 * 0.5 * 1 + 0.5 * 1
    // - 0.125 * 0.5 * 3 = 0.375.
    const double dt = double(b.time) - a.time, s = (t - a.time) / dt;
    const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    return h00 * a.value[c] + h10 * dt * a.outSlope[c] + h01 * b.value[c] + h11 * dt * b.inSlope[c];
}

// Compares the built clip with an independent evaluation of the same keys. The four curves differ
// in kind, key times and slopes, so values that land in the wrong place or are held wrongly show
// up as a difference.
TEST_F(AnimationAssetsTest, TheMuscleClipPlaysEveryCurvesKeysOnEveryComponent)
{
    ClipDefinition definition;
    definition.name = "Wave";
    definition.frameRate = 30.0f;
    definition.loop = true;
    // Slopes of their own on the position, straight lines on the rotation,
    // and a float curve that starts after the others and holds its first key
    // until then.
    definition.curves.push_back(
        Curve(ClipCurveKind::kPosition, "Arm",
              {Key(0.0f, {0, 1, 2}, {0, 0, 0}, {1, -2, 0.5f}), Key(0.5f, {1, 0, 2}, {3, 0, 0}, {0, 0, 0}),
               Key(2.0f, {-1, 0.5f, 4}, {0, 1, 1}, {0, 1, 1})}));
    definition.curves.push_back(
        Curve(ClipCurveKind::kRotation, "Arm/Hand", {Key(0.25f, {0, 0, 0}), Key(1.5f, {10, 90, -30})}));
    // Applied to the copy in the list, since that is the one the clip is built from and the
    // samples are checked against. Over 1.25 seconds the line slopes are 8, 72 and -24 degrees a
    // second.
    MakeLinearSlopes(definition.curves.back());
    // The last key is at 1.75, before the clip's end at 2, so this curve is held on both sides.
    ClipCurveDefinition intensity = Curve(ClipCurveKind::kFloat, "Lamp", {Key(1.0f, {2}), Key(1.75f, {0.5f})});
    intensity.type = &Light::GetTypeStatic();
    intensity.attribute = "m_Intensity";
    MakeLinearSlopes(intensity);
    definition.curves.push_back(intensity);
    ClipCurveDefinition fov = Curve(ClipCurveKind::kFloat, "", {Key(0.0f, {60}), Key(2.0f, {30})});
    fov.type = &Camera::GetTypeStatic();
    fov.attribute = "field of view";
    MakeLinearSlopes(fov);
    definition.curves.push_back(fov);

    AnimationClip& clip = Make<AnimationClip>();
    std::string problem;
    // An assertion that ends the test, because the checks that follow read what the fill made.
    ASSERT_TRUE(FillAnimationClip(clip, definition, problem)) << problem;
    EXPECT_STREQ(clip.GetName(), "Wave");
    EXPECT_FALSE(clip.IsLegacy());
    EXPECT_EQ(clip.GetFrameRate(), 30.0f);
    ASSERT_EQ(clip.m_PositionCurves.size(), 1u);
    // The rotation was given as angles and is stored as an Euler curve; the two float curves share
    // one list, in the order they were added.
    ASSERT_EQ(clip.m_EulerCurves.size(), 1u);
    ASSERT_EQ(clip.m_FloatCurves.size(), 2u);
    EXPECT_EQ(clip.m_FloatCurves[0].classID, &Light::GetTypeStatic());

    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    ASSERT_NE(muscle, nullptr);
    // From the first key of any curve to the last key of any.
    EXPECT_EQ(muscle->m_StartTime, 0.0f);
    EXPECT_EQ(muscle->m_StopTime, 2.0f);
    EXPECT_TRUE(muscle->m_LoopTime);
    const Clip& curves = *muscle->m_Clip;
    // Three components each for position and rotation and one for each float curve: 3 + 3 + 1 + 1
    // = 8.
    ASSERT_EQ(GetClipCurveCount(curves), 8u);
    ASSERT_EQ(muscle->m_ValueArrayDeltaCount, 8u);
    // Each entry holds one component's value at the clip's start and stop. Entry 0 is the
    // position's x, 0 at the first key and -1 at the last.
    EXPECT_EQ(muscle->m_ValueArrayDelta[0].m_Start, 0.0f);
    EXPECT_EQ(muscle->m_ValueArrayDelta[0].m_Stop, -1.0f);
    // Entry 6 is the intensity: its held first value 2 at time 0 and its held last value 0.5 at
    // time 2.
    EXPECT_EQ(muscle->m_ValueArrayDelta[6].m_Start, 2.0f);
    EXPECT_EQ(muscle->m_ValueArrayDelta[6].m_Stop, 0.5f);

    // The sampling memory and the output both come from this arena, so it has to outlive the loop
    // below.
    ChainedBlobAllocator arena(kMemTempAlloc);
    ClipMemory* memory = CreateClipMemory(curves, arena);
    ClipOutput* output = CreateClipOutput(curves, arena);
    // Together with component this says which curve and which part of it each output value comes
    // from: value 4 is curve 1, component 1, the hand's y angle.
    const std::vector<const ClipCurveDefinition*> order = {
        &definition.curves[0], &definition.curves[0], &definition.curves[0], &definition.curves[1],
        &definition.curves[1], &definition.curves[1], &definition.curves[2], &definition.curves[3]};
    const uint32_t component[] = {0, 1, 2, 0, 1, 2, 0, 0};
    // 81 samples, 0.025 seconds apart, both ends included. The steps also land on the inner keys:
    // 0.25 is step 10, 0.5 step 20, 1 step 40, 1.5 step 60 and 1.75 step 70.
    for (int step = 0; step <= 80; ++step)
    {
        const float t = 2.0f * float(step) / 80.0f;
        SampleClipCurves(curves, t, *memory, *output);
        // The tolerance is absolute. Near 90 degrees neighbouring floats are about 7.6e-6 apart,
        // so 2e-5 leaves room for a few rounding steps and no more.
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_NEAR(output->m_Values[k], Hermite(order[k]->keys, component[k], t), 2e-5)
                << "curve " << k << " at " << t;
    }

    // One binding a curve, in curve order: the transform's position and its
    // Euler angles (z, x, y) by path, the light's intensity through the
    // light's own binder, the camera's field of view as a stored float.
    const dynamic_array<GenericBinding>& bindings = clip.GetBindingConstant().genericBindings;
    // Four bindings cover the eight values, because the position and the Euler angles each bind
    // three values at once.
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].path, Crc("Arm"));
    EXPECT_EQ(bindings[0].attribute, 1u);
    EXPECT_EQ(bindings[0].typeID, 4);
    EXPECT_EQ(bindings[1].path, Crc("Arm/Hand"));
    EXPECT_EQ(bindings[1].attribute, 4u);
    // The rotation order is part of the custom type, so a clip built with another order would fail
    // here.
    EXPECT_EQ(bindings[1].customType, 10 + kOrderZXY);
    EXPECT_EQ(bindings[2].path, Crc("Lamp"));
    EXPECT_EQ(bindings[2].typeID, Light::GetTypeStatic().persistentTypeID);
    EXPECT_EQ(bindings[2].customType, kLightAnimationBindingKind);
    EXPECT_EQ(bindings[3].path, Crc(""));
    EXPECT_EQ(bindings[3].attribute, Crc("field of view"));
    EXPECT_EQ(bindings[3].customType, 0);
}

TEST_F(AnimationAssetsTest, EulerCurvesTurnAsTheTransformsRotationOrderDoes)
{
    // The muscle clip's Euler binding and the legacy curve agree with a
    // transform's own Euler angles.
    const Vector3f degrees(20.0f, -70.0f, 35.0f);
    // The transform's conversion is given radians, while the clip's conversion by order is given
    // the angles in degrees.
    const float toRadians = 3.14159265358979f / 180.0f;
    const Quaternionf expected = EulerToQuaternion(degrees * toRadians);
    const math::float4 fromClip =
        EulerToQuaternionByOrder(math::float4(degrees.x, degrees.y, degrees.z, 0.0f), kOrderZXY);
    // A quaternion and its negative are the same rotation, so the clip's result is brought to the
    // sign of the expected one before the parts are compared. The sign of w can decide this
    // because w is well away from zero for these angles.
    const float sign = expected.w * fromClip.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(fromClip.x * sign, expected.x, 1e-5f);
    EXPECT_NEAR(fromClip.y * sign, expected.y, 1e-5f);
    EXPECT_NEAR(fromClip.z * sign, expected.z, 1e-5f);
    EXPECT_NEAR(fromClip.w * sign, expected.w, 1e-5f);
}

TEST_F(AnimationAssetsTest, ALegacyClipKeepsItsCurvesAndLoopsByItsWrapMode)
{
    ClipDefinition definition;
    definition.name = "Spin";
    // With no muscle clip to carry the loop flag, a legacy clip shows it in its wrap mode, checked
    // below as 2.
    definition.loop = true;
    definition.legacy = true;
    definition.curves.push_back(Curve(ClipCurveKind::kScale, "", {Key(0.0f, {1, 1, 1}), Key(1.0f, {2, 2, 2})}));
    AnimationClip& clip = Make<AnimationClip>();
    std::string problem;
    ASSERT_TRUE(FillAnimationClip(clip, definition, problem)) << problem;
    EXPECT_TRUE(clip.IsLegacy());
    // The curves are the whole content of a legacy clip: there is neither a muscle clip nor, as
    // checked at the end, any generic binding.
    EXPECT_EQ(clip.GetMuscleClip(), nullptr);
    EXPECT_EQ(clip.m_WrapMode, 2);
    ASSERT_EQ(clip.m_ScaleCurves.size(), 1u);
    EXPECT_EQ(clip.m_ScaleCurves[0].curve.GetKeyCount(), 2);
    EXPECT_TRUE(clip.GetBindingConstant().genericBindings.empty());
}

TEST_F(AnimationAssetsTest, APoseOfOneKeyLastsOneFrame)
{
    ClipDefinition definition;
    definition.frameRate = 20.0f;
    definition.curves.push_back(Curve(ClipCurveKind::kPosition, "", {Key(0.5f, {1, 2, 3})}));
    AnimationClip& clip = Make<AnimationClip>();
    std::string problem;
    ASSERT_TRUE(FillAnimationClip(clip, definition, problem)) << problem;
    ASSERT_NE(clip.GetMuscleClip(), nullptr);
    EXPECT_EQ(clip.GetMuscleClip()->m_StartTime, 0.5f);
    // One frame at 20 frames a second is 0.05 seconds, so a pose at 0.5 stops at 0.55 instead of
    // having no length. The sum is not exact in binary, hence the comparison with a float
    // tolerance.
    EXPECT_FLOAT_EQ(clip.GetMuscleClip()->m_StopTime, 0.55f);
}

TEST_F(AnimationAssetsTest, KeysOutOfOrderAndCurvesWithoutKeysAreRefused)
{
    // Equal times are refused as well as falling ones: two keys at 1.0 would leave a segment of
    // length zero, and the Hermite basis divides by that length.
    const std::pair<std::vector<ClipKey>, const char*> cases[] = {
        {{Key(1.0f, {0, 0, 0}), Key(1.0f, {1, 1, 1})}, "keys out of time order"},
        {{Key(1.0f, {0, 0, 0}), Key(0.5f, {1, 1, 1})}, "keys out of time order"},
        {{}, "a curve without keys"},
    };
    for (const auto& [keys, message] : cases)
    {
        ClipDefinition definition;
        definition.curves.push_back(Curve(ClipCurveKind::kPosition, "", keys));
        // A new clip for each case, so nothing left by the previous refusal can affect the next.
        AnimationClip& clip = Make<AnimationClip>();
        std::string problem;
        EXPECT_FALSE(FillAnimationClip(clip, definition, problem));
        // Only the start of the message is compared, so the reason may go on with details after
        // it.
        EXPECT_EQ(problem.compare(0, std::strlen(message), message), 0) << problem;
    }
}

TEST_F(AnimationAssetsTest, AnimatableFieldsAreStoredNumbersAndFlagsOrTheClasssOwnProperties)
{
    std::vector<std::string> fields;
    // Three accepted forms: a plain stored float, one channel of a compound named with a dot, and
    // a property under a name the class itself gives it.
    EXPECT_TRUE(FindAnimatableField(Light::GetTypeStatic(), "m_Intensity", fields));
    EXPECT_TRUE(FindAnimatableField(Light::GetTypeStatic(), "m_Color.r", fields));
    EXPECT_TRUE(FindAnimatableField(Camera::GetTypeStatic(), "field of view", fields));
    // A compound, an integer and a field the class does not have.
    EXPECT_FALSE(FindAnimatableField(Light::GetTypeStatic(), "m_Color", fields));
    EXPECT_FALSE(FindAnimatableField(Light::GetTypeStatic(), "m_Type", fields));
    EXPECT_FALSE(FindAnimatableField(Light::GetTypeStatic(), "m_Colour.r", fields));
    EXPECT_NE(std::find(fields.begin(), fields.end(), "m_Color.r"), fields.end());
    // No call above asked for m_Range, so finding it shows that the list holds the names a class
    // offers and not just the ones looked up.
    EXPECT_NE(std::find(fields.begin(), fields.end(), "m_Range"), fields.end());
    EXPECT_EQ(std::find(fields.begin(), fields.end(), "m_Type"), fields.end());
    // Nothing inside references.
    for (const std::string& field : fields)
        EXPECT_EQ(field.find("m_FileID"), std::string::npos) << field;
}

// A valid controller that both tests below start from. They address its parts by index, so the
// order matters: states Closed, Opening, Swinging are 0, 1, 2 and transitions open, slam, done are
// 0, 1, 2.
ControllerDefinition DoorController()
{
    ControllerDefinition definition;
    // After the name and kind come the float, integer and flag defaults, of which each kind uses
    // its own: Open starts true, Speed at 1.5 and Knocks at 3.
    definition.parameters = {{"Open", kValueBool, 0.0f, 0, true},
                             {"Speed", kValueFloat, 1.5f},
                             {"Knocks", kValueInt, 0.0f, 3},
                             {"Slam", kValueTrigger}};
    LayerDefinition& base = definition.layers.emplace_back();
    StateDefinition closed, opening;
    closed.name = "Closed";
    // A clip is given as an index into the list handed to FillAnimatorController, not as a
    // reference.
    closed.motion.clip = 0;
    opening.name = "Opening";
    opening.motion.clip = 1;
    opening.speed = 2.0f;
    opening.loop = false;
    StateDefinition swinging;
    swinging.name = "Swinging";
    swinging.motion.treeKind = 0;
    swinging.motion.parameterX = "Speed";
    // Positions and childClips pair up by index. The clips are given in reverse, 1 then 0, so that
    // a builder that stored the child's number in place of its clip would be noticed.
    swinging.motion.positions = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    swinging.motion.childClips = {1, 0};
    base.states = {closed, opening, swinging};
    base.defaultState = "Closed";
    TransitionDefinition open;
    open.from = "Closed";
    open.to = "Opening";
    open.conditions = {{kConditionIf, "Open"}, {kConditionGreater, "Knocks", 2.0f}};
    open.duration = 0.25f;
    // No source state is set, which makes this a transition from any state.
    TransitionDefinition slam;
    slam.to = "Closed";
    slam.conditions = {{kConditionIf, "Slam"}};
    TransitionDefinition done;
    done.from = "Opening";
    done.to = "Swinging";
    // An exit time can stand in for conditions: this transition has none and is still accepted.
    done.hasExitTime = true;
    done.exitTime = 0.75f;
    base.transitions = {open, slam, done};
    // The first layer is filled in completely before this line, because growing the list may move
    // its elements and end the reference base.
    LayerDefinition& upper = definition.layers.emplace_back();
    upper.name = "Upper";
    upper.weight = 0.25f;
    StateDefinition still;
    still.name = "Still";
    still.motion.clip = 0;
    upper.states = {still};
    return definition;
}

TEST_F(AnimationAssetsTest, AControllersNamesAreHashedAndItsTransitionsLeadWhereTheyWereTold)
{
    AnimationClip& shut = Make<AnimationClip>();
    AnimationClip& swing = Make<AnimationClip>();
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    // The order gives the indices in DoorController their meaning: 0 is shut and 1 is swing.
    clips.push_back(PPtr<AnimationClip>(&shut));
    clips.push_back(PPtr<AnimationClip>(&swing));
    AnimatorController& controller = Make<AnimatorController>();
    std::string problem;
    // Ends the test on failure, since the constant read below exists only for a controller that
    // was filled.
    ASSERT_TRUE(FillAnimatorController(controller, DoorController(), clips, problem)) << problem;
    ASSERT_TRUE(controller.IsValid());
    EXPECT_EQ(controller.GetAnimationClips().size(), 2u);
    const ControllerConstant& constant = *controller.GetControllerConstant(true);

    // Parameters: one slot a kind, the trigger among the bools; defaults.
    const ValueArrayConstant& values = *constant.m_Values;
    ASSERT_EQ(values.m_Count, 4u);
    EXPECT_EQ(values.m_ValueArray[0].m_ID, Crc("Open"));
    EXPECT_EQ(values.m_ValueArray[3].m_Type, uint32_t(kValueTrigger));
    // The index counts within the storage of a kind: Open is bool 0 and Slam, as a trigger, is
    // bool 1, while Speed and Knocks are each number 0 of their own kind.
    EXPECT_EQ(values.m_ValueArray[3].m_Index, 1u);
    const ValueArray& defaults = *constant.m_DefaultValues;
    EXPECT_TRUE(defaults.m_BoolValues[0]);
    EXPECT_FALSE(defaults.m_BoolValues[1]);
    EXPECT_EQ(defaults.m_FloatValues[0], 1.5f);
    EXPECT_EQ(defaults.m_IntValues[0], 3);

    ASSERT_EQ(constant.m_LayerCount, 2u);
    // The definition leaves the first layer unnamed, so this is the name the builder supplies.
    EXPECT_EQ(constant.m_LayerArray[0]->m_Binding, Crc("Base Layer"));
    EXPECT_EQ(constant.m_LayerArray[1]->m_Binding, Crc("Upper"));
    // The two layers have a state machine each, and the layer finds its own by this index.
    EXPECT_EQ(constant.m_LayerArray[1]->m_StateMachineIndex, 1u);
    EXPECT_EQ(constant.m_LayerArray[1]->m_DefaultWeight, 0.25f);

    const StateMachineConstant& machine = *constant.m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantCount, 3u);
    EXPECT_EQ(machine.m_DefaultState, 0u);
    const StateConstant& closed = *GetStateConstant(machine, 0);
    // A state is known by three hashes: its bare name, the path it lies in, and the two joined
    // with a dot.
    EXPECT_EQ(closed.m_NameID, Crc("Closed"));
    EXPECT_EQ(closed.m_PathID, Crc("Base Layer"));
    EXPECT_EQ(closed.m_FullPathID, Crc("Base Layer.Closed"));
    EXPECT_EQ(GetStateConstant(machine, 1)->m_Speed, 2.0f);
    EXPECT_FALSE(GetStateConstant(machine, 1)->m_Loop);
    // A state with a single clip is stored as a blend tree too, whose node 0 plays the clip.
    EXPECT_EQ(GetStateBlendTreeConstant(*GetStateConstant(machine, 1), 0)->m_NodeArray[0]->m_ClipID, 1u);
    // The blend tree's leaves play their own clips over "Speed".
    const BlendTreeConstant& tree = *GetStateBlendTreeConstant(*GetStateConstant(machine, 2), 0);
    // Node 0 is the root that blends; nodes 1 and 2 are its leaves in the order of childClips, so
    // they play clips 1 and 0.
    EXPECT_EQ(tree.m_NodeArray[0]->m_BlendEventID, Crc("Speed"));
    EXPECT_EQ(tree.m_NodeArray[1]->m_ClipID, 1u);
    EXPECT_EQ(tree.m_NodeArray[2]->m_ClipID, 0u);

    // Just the transition to Opening: the slam leads to Closed from any state and is kept with the
    // machine, checked further down.
    ASSERT_EQ(closed.m_TransitionCount, 1u);
    const TransitionConstant& open = *closed.m_TransitionConstantArray[0];
    EXPECT_EQ(open.m_DestinationState, 1u);
    // Here too there are a full and a short form: the full one joins the states' full paths, the
    // short one their bare names.
    EXPECT_EQ(open.m_FullPathID, Crc("Base Layer.Closed -> Base Layer.Opening"));
    EXPECT_EQ(open.m_ID, Crc("Closed -> Opening"));
    EXPECT_EQ(open.m_TransitionDuration, 0.25f);
    EXPECT_FALSE(open.m_HasExitTime);
    ASSERT_EQ(open.m_ConditionConstantCount, 2u);
    EXPECT_EQ(open.m_ConditionConstantArray[0]->m_EventID, Crc("Open"));
    EXPECT_EQ(open.m_ConditionConstantArray[1]->m_ConditionMode, uint32_t(kConditionGreater));
    // Knocks is an integer, yet its threshold is held as a float like that of any comparison.
    EXPECT_EQ(open.m_ConditionConstantArray[1]->m_EventThreshold, 2.0f);
    const TransitionConstant& done = *GetStateConstant(machine, 1)->m_TransitionConstantArray[0];
    EXPECT_EQ(done.m_DestinationState, 2u);
    EXPECT_TRUE(done.m_HasExitTime);
    EXPECT_EQ(done.m_ExitTime, 0.75f);
    // The transition without a source state ends up here, and its target Closed has become state
    // index 0.
    ASSERT_EQ(machine.m_AnyStateTransitionConstantCount, 1u);
    EXPECT_EQ(machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState, 0u);

    // The name table answers every hash.
    for (const char* name : {"Open", "Slam", "Base Layer", "Upper", "Swinging", "Upper.Still",
                             "Base Layer.Closed -> Base Layer.Opening", "AnyState -> Base Layer.Closed"})
        EXPECT_STREQ(controller.GetNameFromHash(Crc(name)), name);
}

TEST_F(AnimationAssetsTest, EachWrongTermOfAControllerIsRefusedWithItsReason)
{
    // One spoiled term: the change is made to a copy of the valid controller, and message is how
    // the reason has to begin. The lambdas capture nothing, which lets them convert to a plain
    // function pointer.
    struct Case
    {
        void (*change)(ControllerDefinition&);
        const char* message;
    };
    // Each case breaks a single thing, so the reason can be traced to it. Most changes reach
    // states and transitions by their index in DoorController, so reordering that definition would
    // spoil other terms than the messages say.
    const Case cases[] = {
        {[](ControllerDefinition& definition) { definition.layers.clear(); }, "a controller has at least one layer"},
        {[](ControllerDefinition& definition) { definition.layers[1].states.clear(); },
         "the layer \"Upper\" has no states"},
        {[](ControllerDefinition& definition) { definition.layers[0].states[1].name = "Closed"; },
         "a second state named \"Closed\" in the layer \"Base Layer\""},
        {[](ControllerDefinition& definition) { definition.layers[0].defaultState = "Ajar"; },
         "the default state \"Ajar\" is not a state of the layer \"Base Layer\""},
        {[](ControllerDefinition& definition) { definition.layers[0].transitions[0].to = "Ajar"; },
         "the transition Closed -> Ajar names a state the layer \"Base Layer\" does not have"},
        {[](ControllerDefinition& definition) { definition.layers[0].transitions[0].conditions[0].parameter = "Shut"; },
         "a condition of the transition Closed -> Opening names no parameter \"Shut\""},
        {[](ControllerDefinition& definition)
         { definition.layers[0].transitions[0].conditions[1].mode = kConditionIf; },
         "a condition of the transition Closed -> Opening does not fit the kind of parameter \"Knocks\""},
        {[](ControllerDefinition& definition) { definition.layers[0].transitions[1].conditions.clear(); },
         "the transition from any state -> Closed has neither a condition nor an exit time"},
        {[](ControllerDefinition& definition) { definition.layers[0].states[2].motion.parameterX = "Open"; },
         "the blend tree of state \"Swinging\" blends over a parameter that is not a float"},
        {[](ControllerDefinition& definition) { definition.layers[0].states[2].motion.childClips.pop_back(); },
         "the blend tree of state \"Swinging\" has no children, or not one clip for each child"},
        {[](ControllerDefinition& definition) {
             // The kind differs from the first Open, a bool, and the name is still refused: names
             // are unique across all kinds.
             definition.parameters.push_back({"Open", kValueFloat});
         },
         "a second parameter named \"Open\""},
        // The player's own check: a leaf beyond the clip list.
        {[](ControllerDefinition& definition) { definition.layers[1].states[0].motion.clip = 2; },
         "the controller constant "},
    };
    // Two clips, matching the indices 0 and 1 the valid definition uses, so index 2 in the last
    // case is the first one out of range.
    AnimationClip& first = Make<AnimationClip>();
    AnimationClip& second = Make<AnimationClip>();
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(&first));
    clips.push_back(PPtr<AnimationClip>(&second));
    for (const Case& c : cases)
    {
        // Built anew for each case because the change is made in place and would otherwise carry
        // over to the next.
        ControllerDefinition definition = DoorController();
        c.change(definition);
        AnimatorController& controller = Make<AnimatorController>();
        std::string problem;
        EXPECT_FALSE(FillAnimatorController(controller, definition, clips, problem)) << c.message;
        // Compared as a prefix; in the last case the expected text is just the opening words, and
        // the detail that follows them is left open.
        EXPECT_EQ(problem.compare(0, std::strlen(c.message), c.message), 0) << problem;
        // A refusal has to leave the controller unusable as well, not merely report a reason.
        EXPECT_FALSE(controller.IsValid()) << c.message;
    }
}
} // namespace
