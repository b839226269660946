// The particle module calls through the engine assembly, seen from the
// native side: what a script's curve becomes in the system (scalar, keys and
// mode for each case), what scripts read of curves, colour ranges and bursts
// the engine wrote (ParticleBindingsFixture.cs reads every field), the
// conversions of the cycle count and the trail's texture mode, the clamped
// plane and collider slots and stored references of the wrong class, the sub-emitter list with a placeholder entry,
// which calls mark the procedural shortcut as stale, and the wait for a
// system's update job: setters wait for a slow job, getters do not.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Bindings/ParticleSystemModuleBindings.h"
#include "EngineAssemblyCalls.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Support/MonoTestDomain.h"
#include "tests/Runtime/Particles/ParticleGameObjectFixture.h"

namespace
{
using EngineAssemblyCalls::Call;
using EngineAssemblyCalls::CallResult;
using EngineAssemblyCalls::EngineClass;
using EngineAssemblyCalls::EngineImage;
using EngineAssemblyCalls::Text;
using EngineAssemblyCalls::Unbox;

// Opens the fixture assembly on first use and keeps its image in the static. While the engine
// image or the fixture image is null nothing is kept, so a later call tries again.
MonoImage* FixtureImage()
{
    static MonoImage* image = nullptr;
    if (image == nullptr && EngineImage() != nullptr)
    {
        MonoAssembly* assembly = g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(),
                                                                           ORVEX_PARTICLE_FIXTURE_ASSEMBLY);
        image = assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
    }
    return image;
}

// Needs a loaded fixture image; SetUp asserts on it before a test body gets here.
MonoClass* ProbeClass()
{
    return g_MonoFunctions.mono_class_from_name(FixtureImage(), "OrvexParticleBindingsFixture", "Probe");
}

// A module class of the engine assembly ("TrailModule" and so on).
MonoClass* Module(const char* name)
{
    // A slash is Mono's notation for a nested type, so "TrailModule" is looked up as
    // ParticleSystem/TrailModule. The temporary string lives until the call has returned.
    return EngineClass("OrvexEngine", (std::string("ParticleSystem/") + name).c_str());
}

// Replaces the curve's keys with one flat key at time 0. It leaves the optimized form alone, so a
// caller rebuilds that once its keys are in place.
void SetKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value, 0.0f, 0.0f);
    curve.Assign(&key, &key + 1);
}

// A gradient of one colour over its whole range.
Gradient Solid(float r, float g, float b, float a)
{
    // Both ends carry the same colour, so the gradient is constant. The colour keys' own alpha
    // stays 1; the requested alpha goes in through the alpha keys.
    const GradientColorKey colors[2] = {{ColorRGBAf(r, g, b, 1.0f), 0.0f}, {ColorRGBAf(r, g, b, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{a, 0.0f}, {a, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 2, alphas, 2);
    return gradient;
}

// Wraps the particle scene fixture in what the script calls need: the job system and scripting,
// both brought up and taken down in a fixed order.
class ParticleBindingsTest : public ParticleGameObjectFixture
{
protected:
    // The image checks come first because a fatal failure leaves SetUp at once, before a job
    // system or a scene exists. The job system is created ahead of the base fixture, and scripting
    // follows once that is up.
    void SetUp() override
    {
        ASSERT_NE(EngineImage(), nullptr);
        ASSERT_NE(FixtureImage(), nullptr);
        CreateJobSystem("Particle Bindings Jobs", "Worker Thread", 1);
        ParticleGameObjectFixture::SetUp();
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        ASSERT_TRUE(ParticleScriptFormsUsable());
    }
    void TearDown() override
    {
        // The scene goes first, while scripting and the job system are still there for its
        // objects, and the job system goes last.
        ParticleGameObjectFixture::TearDown();
        CleanupScripting();
        ShutdownJobSystem();
    }

    static MonoObject* Wrapper(Object& object) { return Scripting::ScriptingWrapperFor(&object); }
    static MonoObject* TransformWrapper(ParticleSystem& system)
    {
        return Scripting::ScriptingWrapperFor(system.GetGameObjectPtr()->QueryTransform());
    }

    // Arguments follow Mono's invoke convention: an object reference is passed as the pointer
    // itself, a value type as the address of its storage. Locals whose addresses are passed must
    // therefore outlive the call.
    static CallResult Probe(const char* method, std::vector<void*> arguments)
    {
        return Call(ProbeClass(), method, arguments);
    }
    // Uses EXPECT and not ASSERT because a fatal assertion needs a function returning void. The
    // method name in the message tells which read threw.
    static std::string ProbeText(const char* method, ParticleSystem& system)
    {
        const CallResult result = Probe(method, {Wrapper(system)});
        EXPECT_EQ(result.exception, "") << method;
        return Text(result.value);
    }
};

// --- Script curves as the system stores them -------------------------------------------

TEST_F(ParticleBindingsTest, AScriptCurveIsStoredAsScalarModeAndKeysForEveryMode)
{
    // The fields up to withCurves are what the script passes; scalar and the two key lists are
    // what the system must hold afterwards.
    struct Case
    {
        int32_t mode;
        float multiplier, min, max;
        bool withCurves;
        float scalar;
        std::vector<float> minKeys, maxKeys;
    };
    // The expected keys divide by this float widened to double, not by the literal 0.001. For -2
    // that gives about -1999.9999 as a float, where the literal would give -2000, and the
    // comparison below is exact.
    const float small = 0.001f;
    const Case cases[] = {
        // The larger constant (at least 0.001) scales both keys.
        {3, 0, 2, 5, false, 5, {float(2.0 / 5.0)}, {1}},
        {3, 0, -5, -2, false, small, {float(-5.0 / double(small))}, {float(-2.0 / double(small))}},
        {3, 0, 0, 0, false, small, {0}, {0}},
        // A mode beyond the known ones is kept and converted as two constants.
        {7, 0, 2, 5, false, 5, {float(2.0 / 5.0)}, {1}},
        {0, 0, 0, 4, false, 4, {1}, {1}},
        // A curve mode without its curve: a key of 1 under the multiplier.
        {1, 3, 0, 0, false, 3, {1}, {1}},
        // The curve mode ignores the min curve; two curves keep both.
        {1, 3, 0, 0, true, 3, {1}, {0.25f, 2}},
        {2, 2, 0, 0, true, 2, {0.5f}, {0.25f, 2}},
    };
    ParticleSystem& system = Spawn("Curves");
    // A reference into the module, so each pass of the loop sees what the setter has just stored.
    // The system is shared by the cases: keys left over from an earlier case would show as a
    // mismatch.
    const MinMaxCurve& stored = system.GetModules().initial.startLifetime;
    for (const Case& c : cases)
    {
        // Copied out of the const case because the argument list takes non-const pointers.
        int32_t mode = c.mode;
        float multiplier = c.multiplier, min = c.min, max = c.max;
        bool withCurves = c.withCurves;
        const CallResult set =
            Probe("SetStartLifetime", {Wrapper(system), &mode, &multiplier, &min, &max, &withCurves});
        ASSERT_EQ(set.exception, "") << c.mode;
        EXPECT_EQ(stored.minMaxState, c.mode);
        EXPECT_EQ(stored.scalar, c.scalar) << c.mode << " " << c.min << " " << c.max;
        // Comparing whole vectors checks the number of keys along with their values; key times and
        // slopes are not compared.
        std::vector<float> minKeys, maxKeys;
        for (int i = 0; i < stored.minCurve.GetKeyCount(); ++i)
            minKeys.push_back(stored.minCurve.GetKey(i).value);
        for (int i = 0; i < stored.maxCurve.GetKeyCount(); ++i)
            maxKeys.push_back(stored.maxCurve.GetKey(i).value);
        EXPECT_EQ(minKeys, c.minKeys) << c.mode << " " << c.min << " " << c.max << " " << c.withCurves;
        EXPECT_EQ(maxKeys, c.maxKeys) << c.mode << " " << c.min << " " << c.max << " " << c.withCurves;
    }
}

// --- What scripts read of what the engine wrote -------------------------------------------

TEST_F(ParticleBindingsTest, ScriptsReadEveryFieldOfCurvesColourRangesAndBurstsTheEngineWrote)
{
    ParticleSystem& system = Spawn("Forms");
    MinMaxCurve& curve = system.GetModules().initial.startLifetime;
    // Writes the curve directly, past the script setter, so the texts below test reading alone.
    // The optimized form is rebuilt last, from the keys just assigned.
    auto setCurve = [&](int16_t mode, float scalar, std::vector<Keyframe> min, std::vector<Keyframe> max)
    {
        curve.minMaxState = mode;
        curve.scalar = scalar;
        // An empty vector gives an empty range, which leaves the curve without keys; the last case
        // below depends on that.
        curve.minCurve.Assign(min.data(), min.data() + min.size());
        curve.maxCurve.Assign(max.data(), max.data() + max.size());
        curve.RebuildOptimizedCurves();
    };
    const std::vector<Keyframe> ramp = {Keyframe(0.0f, 0.5f, 0.0f, 0.0f), Keyframe(1.0f, 2.0f, 0.0f, 0.0f)};
    const std::vector<Keyframe> three = {Keyframe(0.0f, 3.0f, 0.0f, 0.0f)};
    const std::vector<Keyframe> tenth = {Keyframe(0.0f, 0.4f, 0.0f, 0.0f)};
    const std::vector<Keyframe> whole = {Keyframe(0.0f, 1.0f, 0.0f, 0.0f)};
    setCurve(0, 4.0f, whole, whole);
    // The text is mode, multiplier, min constant, max constant, min curve, max curve. A curve
    // reads as its key count and then time/value pairs, so the ramp is "2 0/0.5 1/2". A constant
    // hands its scalar out as the max constant and leaves the multiplier 0.
    EXPECT_EQ(ProbeText("StartLifetime", system), "0 0 0 4 [null] [null]");
    setCurve(1, 1.5f, whole, ramp);
    EXPECT_EQ(ProbeText("StartLifetime", system), "1 1.5 0 0 [null] [2 0/0.5 1/2]");
    setCurve(2, 2.0f, three, ramp);
    EXPECT_EQ(ProbeText("StartLifetime", system), "2 2 0 0 [1 0/3] [2 0/0.5 1/2]");
    setCurve(3, 5.0f, tenth, whole);
    // 0.4 x 5 in double precision rounds to 2 as a float.
    EXPECT_EQ(ProbeText("StartLifetime", system), "3 0 2 5 [null] [null]");
    // A two-constant curve without keys reads 0 for the missing key.
    setCurve(3, 5.0f, {}, whole);
    EXPECT_EQ(ProbeText("StartLifetime", system), "3 0 0 5 [null] [null]");

    // Both colours and both gradients hold different values, so a swapped min and max or a swapped
    // channel changes the text.
    MinMaxGradient& color = system.GetModules().initial.startColor;
    color.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    color.maxColor = ColorRGBAf(1.0f, 0.0f, 0.5f, 0.25f);
    color.minGradient = Solid(0.0f, 1.0f, 0.0f, 0.5f);
    color.maxGradient = Solid(0.0f, 0.0f, 1.0f, 1.0f);
    const std::string minGradient = "0 1 0 0.5 0 1 0 0.5", maxGradient = "0 0 1 1 0 0 1 1";
    // The stored data stays the same for every case and the mode alone changes, so each text shows
    // what that mode hands out: mode 0 the max colour, mode 2 both colours, modes 1 and 4 the max
    // gradient, mode 3 both gradients. The rest reads as zeros and nulls.
    const struct
    {
        int16_t mode;
        std::string read;
    } gradients[] = {
        {0, "0 0 0 0 0 1 0 0.5 0.25 [null] [null]"},
        {1, "1 0 0 0 0 0 0 0 0 [null] [" + maxGradient + "]"},
        {2, "2 0.25 0.5 0.75 1 1 0 0.5 0.25 [null] [null]"},
        {3, "3 0 0 0 0 0 0 0 0 [" + minGradient + "] [" + maxGradient + "]"},
        {4, "4 0 0 0 0 0 0 0 0 [null] [" + maxGradient + "]"},
    };
    for (const auto& g : gradients)
    {
        color.minMaxState = g.mode;
        EXPECT_EQ(ProbeText("StartColor", system), g.read) << g.mode;
    }

    // Counts narrowed to 16 bits, the cycle count read one lower.
    EmissionModule& emission = system.GetModules().emission;
    // 40000 does not fit a signed 16-bit count and reads as 40000 - 65536 = -25536. The cycle
    // count 0 reads as -1, and the 5 of the next burst as 4.
    emission.m_Bursts[0] = {0.5f, 3, 40000, 0, 0.01f};
    emission.m_Bursts[1] = {1.25f, 7, 9, 5, 0.75f};
    // Stored and counted, yet absent from the expected text, which begins with 2 and lists two
    // bursts.
    emission.m_Bursts[2] = {9.0f, 1, 1, 1, 1.0f};
    emission.m_BurstCount = 3;
    EXPECT_EQ(ProbeText("Bursts", system), "2 0.5/3/-25536/-1/0.01 1.25/7/9/4/0.75");
    // The script's burst and the native struct must agree in size, or array elements after the
    // first would be found at the wrong offset.
    EXPECT_EQ(Unbox<int32_t>(Probe("BurstSize", {})), int32_t(sizeof(ManagedBurst)));
}

TEST_F(ParticleBindingsTest, CurveGetsMakeNewCurvesAndAConstantGetKeepsTheCallersReferences)
{
    ParticleSystem& system = Spawn("Copies");
    MinMaxCurve& curve = system.GetModules().initial.startLifetime;
    curve.minMaxState = kMinMaxCurveTwoCurves;
    SetKey(curve.minCurve, 2.0f);
    SetKey(curve.maxCurve, 3.0f);
    curve.RebuildOptimizedCurves();
    MonoClass* main = Module("MainModule");
    ManagedMinMaxCurve first{}, second{};
    ASSERT_EQ(Call(main, "GetStartLifetime", {Wrapper(system), &first}).exception, "");
    ASSERT_EQ(Call(main, "GetStartLifetime", {Wrapper(system), &second}).exception, "");
    ASSERT_NE(first.curveMax, nullptr);
    // Each get makes its own curve objects, so a script that edits the curve from one get does not
    // change the result of another.
    EXPECT_NE(first.curveMin, second.curveMin);
    EXPECT_NE(first.curveMax, second.curveMax);

    curve.minMaxState = kMinMaxCurveConstant;
    curve.SetScalar(6.0f);
    MonoObject* const keptMin = first.curveMin;
    MonoObject* const keptMax = first.curveMax;
    // A value the engine never stored, so the 0 expected below proves that the get overwrites the
    // field and does not skip it.
    first.constantMin = 9.0f;
    ASSERT_EQ(Call(main, "GetStartLifetime", {Wrapper(system), &first}).exception, "");
    EXPECT_EQ(first.mode, kMinMaxCurveConstant);
    EXPECT_EQ(first.constantMin, 0.0f);
    EXPECT_EQ(first.constantMax, 6.0f);
    // In constant mode the get writes the mode and the constants but leaves the caller's curve
    // references as they were, where a fresh struct would have shown null.
    EXPECT_EQ(first.curveMin, keptMin);
    EXPECT_EQ(first.curveMax, keptMax);
}

// --- Settings with conversions or slots of their own ---------------------------------------

TEST_F(ParticleBindingsTest, CycleCountsAndTextureModesTruncateTowardZeroAndNeverOverflow)
{
    ParticleSystem& system = Spawn("Sheet");
    MonoClass* sheet = Module("TextureSheetAnimationModule");
    int32_t seven = 7;
    ASSERT_EQ(Call(sheet, "SetCycleCount", {Wrapper(system), &seven}).exception, "");
    EXPECT_EQ(system.GetModules().uv.cycles, 7.0f);

    // The cycle count is stored as a float and converted when read. Casting NaN or an out-of-range
    // float straight to int is undefined in C++, so these have fixed results: 0 for NaN and plus
    // or minus INT32_MAX at the ends. The lower end is therefore one above INT32_MIN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float stored;
        int32_t read;
    } cycles[] = {{2.9f, 2}, {-2.9f, -2}, {nan, 0}, {1e20f, INT32_MAX}, {-1e20f, -INT32_MAX}};
    for (const auto& c : cycles)
    {
        system.GetModules().uv.cycles = c.stored;
        EXPECT_EQ(Unbox<int32_t>(Call(sheet, "GetCycleCount", {Wrapper(system)})), c.read) << c.stored;
    }

    MonoClass* trail = Module("TrailModule");
    // Here the conversion happens on the way in: the module holds an integer, and the getter
    // returns that same number. -2.7 is stored as -2, not -3.
    const struct
    {
        float given;
        int32_t stored;
    } modes[] = {{1.0f, 1}, {1.9f, 1}, {-2.7f, -2}, {nan, 0}, {3e9f, INT32_MAX}};
    for (const auto& m : modes)
    {
        float given = m.given;
        ASSERT_EQ(Call(trail, "SetTextureMode", {Wrapper(system), &given}).exception, "");
        EXPECT_EQ(system.GetModules().trail.textureMode, m.stored) << m.given;
        EXPECT_EQ(Unbox<int32_t>(Call(trail, "GetTextureMode", {Wrapper(system)})), m.stored) << m.given;
    }
}

TEST_F(ParticleBindingsTest, PlaneAndColliderIndicesAreClampedIntoTheSixSlotsAndReferencesKeepTheirClass)
{
    ParticleSystem& system = Spawn("Slots");
    ParticleSystem& low = Spawn("Low");
    ParticleSystem& high = Spawn("High");
    MonoClass* collision = Module("CollisionModule");
    MonoClass* trigger = Module("TriggerModule");
    // Index -3 lands in slot 0 and 9 in slot 5, the last of the six; 2 is in range and stays.
    const struct
    {
        int32_t index;
        ParticleSystem* target;
        int slot;
    } cases[] = {{-3, &low, 0}, {9, &high, 5}, {2, &low, 2}};
    for (const auto& c : cases)
    {
        int32_t index = c.index;
        ASSERT_EQ(Call(collision, "SetPlane", {Wrapper(system), &index, TransformWrapper(*c.target)}).exception, "");
        ASSERT_EQ(Call(trigger, "SetCollider", {Wrapper(system), &index, TransformWrapper(*c.target)}).exception, "");
        // Both slots store the transform's instance ID, not a pointer, which is why a slot can
        // later name an object of another class.
        const int32_t id = c.target->GetGameObjectPtr()->QueryTransform()->GetInstanceID();
        EXPECT_EQ(system.GetModules().collision.m_Planes[c.slot], id) << c.index;
        EXPECT_EQ(system.GetModules().trigger.m_CollisionShapes[c.slot], id) << c.index;
        // The getter gets the same unclamped index as the setter, so both have to clamp alike for
        // the wrapper to come back.
        EXPECT_EQ(Call(collision, "GetPlane", {Wrapper(system), &index}).value, TransformWrapper(*c.target));
        EXPECT_EQ(Call(trigger, "GetCollider", {Wrapper(system), &index}).value, TransformWrapper(*c.target));
    }
    // Stored references naming an object of another class read as null.
    const int32_t gameObject = low.GetGameObjectPtr()->GetInstanceID();
    // These IDs belong to live objects, a game object and a particle system, so the nulls below
    // come from the class check and not from a failed lookup.
    system.GetModules().collision.m_Planes[0] = gameObject;
    system.GetModules().trigger.m_CollisionShapes[0] = gameObject;
    system.GetModules().lights.light = low.GetInstanceID();
    int32_t first = 0;
    EXPECT_EQ(Call(collision, "GetPlane", {Wrapper(system), &first}).value, nullptr);
    EXPECT_EQ(Call(trigger, "GetCollider", {Wrapper(system), &first}).value, nullptr);
    EXPECT_EQ(Call(Module("LightsModule"), "GetLightPrefab", {Wrapper(system)}).value, nullptr);
    EXPECT_EQ(Unbox<int32_t>(Call(collision, "GetMaxPlaneCount", {})), 6);
    EXPECT_EQ(Unbox<int32_t>(Call(trigger, "GetMaxColliderCount", {})), 6);
}

TEST_F(ParticleBindingsTest, APlaceholderSubEmitterCountsNothingAndTheFirstAddReplacesIt)
{
    ParticleSystem& system = Spawn("Parent");
    ParticleSystem& spark = Spawn("Spark");
    SubModule& sub = system.GetModules().sub;
    // An entry whose system does not resolve (destroyed, or never there).
    sub.subEmitters.push_back({987654, kParticleSubEmitterBirth, 0u});
    MonoClass* subEmitters = Module("SubEmittersModule");
    EXPECT_EQ(Unbox<int32_t>(Call(subEmitters, "GetSubEmittersCount", {Wrapper(system)})), 0);
    int32_t zero = 0;
    // The range in the message ends at the count minus one. With the placeholder counted as
    // nothing that is -1, hence "0--1".
    EXPECT_EQ(Call(subEmitters, "GetSubEmitterType", {Wrapper(system), &zero}).exception,
              "IndexOutOfRangeException: index (0) is out of bounds (0--1)");

    int32_t type = kParticleSubEmitterDeath, properties = 6;
    ASSERT_EQ(Call(subEmitters, "AddSubEmitter", {Wrapper(system), Wrapper(spark), &type, &properties}).exception, "");
    // A size of 1 shows that the new entry took the placeholder's place and was not appended
    // behind it.
    ASSERT_EQ(sub.subEmitters.size(), 1u);
    EXPECT_EQ(sub.subEmitters[0].emitter, spark.GetInstanceID());
    EXPECT_EQ(sub.subEmitters[0].type, kParticleSubEmitterDeath);
    EXPECT_EQ(sub.subEmitters[0].properties, 6u);

    int32_t one = 1;
    EXPECT_EQ(Call(subEmitters, "RemoveSubEmitter", {Wrapper(system), &one}).exception,
              "IndexOutOfRangeException: index (1) is out of bounds (0-0)");
    ASSERT_EQ(Call(subEmitters, "RemoveSubEmitter", {Wrapper(system), &zero}).exception, "");
    // Removing the last entry leaves the list empty; no placeholder is put back.
    EXPECT_TRUE(sub.subEmitters.empty());
}

// Module setters mark the procedural shortcut as stale; the trigger
// colliders, the sub-emitter list and custom data leave it valid.
TEST_F(ParticleBindingsTest, OnlyTheCallsThatChangeTheSimulationMarkTheShortcutAsStale)
{
    ParticleSystem& system = Spawn("Marks");
    ParticleSystem& other = Spawn("Other");
    // Shared by several cases: index 1 is the plane, collider, sub-emitter or custom data slot,
    // and value 2 the cycle count or the mode. The cases hold the addresses, so these locals must
    // stay in scope for the whole loop.
    int32_t index = 1, value = 2;
    float ratio = 0.5f;
    bool yes = true;
    const struct
    {
        const char* module;
        const char* call;
        std::vector<void*> arguments;
        bool stale;
    } cases[] = {
        {"CollisionModule", "SetPlane", {Wrapper(system), &index, TransformWrapper(other)}, true},
        {"TextureSheetAnimationModule", "SetCycleCount", {Wrapper(system), &value}, true},
        {"TrailModule", "SetRatio", {Wrapper(system), &ratio}, true},
        {"TriggerModule", "SetCollider", {Wrapper(system), &index, TransformWrapper(other)}, false},
        {"SubEmittersModule", "SetBirth", {Wrapper(system), &index, Wrapper(other)}, false},
        {"CustomDataModule", "SetMode", {Wrapper(system), &index, &value}, false},
    };
    for (const auto& c : cases)
    {
        // Cleared before each call, since a mark left by an earlier case would make a call that
        // sets nothing look as if it did.
        system.state.proceduralInvalidated = 0;
        std::vector<void*> arguments = c.arguments;
        ASSERT_EQ(Call(Module(c.module), c.call, arguments).exception, "") << c.call;
        EXPECT_EQ(system.state.proceduralInvalidated, c.stale ? 1 : 0) << c.module << "::" << c.call;
    }

    // A change of trail space empties the histories; the same value does not.
    TrailModule& trail = system.GetModules().trail;
    trail.resetPending = false;
    ASSERT_EQ(Call(Module("TrailModule"), "SetWorldSpace", {Wrapper(system), &yes}).exception, "");
    EXPECT_TRUE(trail.worldSpace);
    EXPECT_TRUE(trail.resetPending);
    // The space is already world by now, so a mark that comes back after this line could only be
    // from setting the same value.
    trail.resetPending = false;
    ASSERT_EQ(Call(Module("TrailModule"), "SetWorldSpace", {Wrapper(system), &yes}).exception, "");
    EXPECT_FALSE(trail.resetPending);
}

// --- The update job --------------------------------------------------------------------

// A stand-in for a system's update job: it runs until the test lets it go.
struct SlowUpdateJob
{
    // Guards released; the condition variable is signalled when it changes.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    // Atomic because the test thread reads it without taking the mutex.
    std::atomic<bool> finished{false};

    static void Run(void* data)
    {
        SlowUpdateJob& job = *static_cast<SlowUpdateJob*>(data);
        std::unique_lock<std::mutex> lock(job.mutex);
        // The predicate also covers a release that comes before the job has started: the wait then
        // returns at once and no wake-up is lost.
        job.changed.wait(lock, [&] { return job.released; });
        // Set before Run returns, so a thread that has waited for the job to end finds it true.
        job.finished = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        // Notified after the lock is dropped, so the woken job does not run straight into a held
        // mutex.
        changed.notify_all();
    }
};

// Releases the job from another thread after `delay`, unless told to stop
// first; joined on destruction.
class Releaser
{
public:
    // The thread keeps a reference to the job, so the job must outlive the releaser; the tests put
    // the releaser in an inner scope for that.
    Releaser(SlowUpdateJob& job, std::chrono::milliseconds delay)
        : m_Thread(
              [this, &job, delay]
              {
                  std::unique_lock<std::mutex> lock(m_Mutex);
                  // Ends after the delay or as soon as the destructor sets the flag. The job is
                  // released either way, so a test cannot leave it blocked.
                  m_Stop.wait_for(lock, delay, [this] { return m_Stopped; });
                  job.Release();
              })
    {
    }
    // Cuts the delay short, which keeps the getter test from sitting out its ten seconds, then
    // joins before the members the thread uses go away.
    ~Releaser()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopped = true;
        }
        m_Stop.notify_all();
        m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Stop;
    bool m_Stopped = false;
    // Declared last on purpose: members are built in this order, and the thread uses the mutex,
    // the condition variable and the flag as soon as it starts.
    std::thread m_Thread;
};

// Puts the system in the state of a running update: the job is behind its fence and the pending
// flag is set. The tests read that flag to tell whether a call has waited.
void StartSlowJob(ParticleSystem& system, SlowUpdateJob& job)
{
    ScheduleJob(system.updateFence, &SlowUpdateJob::Run, &job);
    system.jobPending = true;
}

TEST_F(ParticleBindingsTest, SettersWaitForTheRunningUpdateJob)
{
    ParticleSystem& system = Spawn("Busy");
    int32_t count = 12, mode = 3;
    float min = 1.0f, max = 2.0f, multiplier = 0.0f;
    bool no = false;
    const struct
    {
        const char* name;
        std::function<CallResult()> call;
    } setters[] = {
        {"main maxParticles",
         [&] {
             return Probe("SetMaxParticles", {Wrapper(system), &count});
         }},
        {"main startLifetime",
         [&] {
             return Probe("SetStartLifetime", {Wrapper(system), &mode, &multiplier, &min, &max, &no});
         }},
        {"emission enabled",
         [&] {
             return Call(Module("EmissionModule"), "SetEnabled", {Wrapper(system), &no});
         }},
        {"noise octaves",
         [&] {
             return Call(Module("NoiseModule"), "SetOctaveCount", {Wrapper(system), &count});
         }},
    };
    for (const auto& setter : setters)
    {
        // A fresh job for each setter, as a released one would no longer block.
        SlowUpdateJob job;
        StartSlowJob(system, job);
        bool finishedOnReturn = false;
        {
            // The release has to come from another thread, because this one is blocked inside the
            // setter until the job ends. The delay gives the setter time to reach its wait.
            Releaser releaser(job, std::chrono::milliseconds(50));
            EXPECT_EQ(setter.call().exception, "") << setter.name;
            // Read right on return and inside this scope. The releaser's destructor also lets the
            // job go, so a read after it could be true for a setter that never waited.
            finishedOnReturn = job.finished;
        }
        EXPECT_TRUE(finishedOnReturn) << setter.name;
        EXPECT_FALSE(system.jobPending) << setter.name;
    }
    // Waiting must not lose the write: the count of 12 reached both modules.
    EXPECT_EQ(system.GetModules().initial.maxNumParticles, 12);
    EXPECT_EQ(system.GetModules().noise.octaves, 12);
}

TEST_F(ParticleBindingsTest, GettersReadWithoutWaitingForTheUpdateJob)
{
    ParticleSystem& system = Spawn("Busy");
    // Written before the job starts, so the values the getters return are known while it is still
    // pending.
    system.main.lengthInSec = 3.5f;
    system.GetModules().initial.maxNumParticles = 77;
    SlowUpdateJob job;
    StartSlowJob(system, job);
    {
        // A getter that waited would be let go only after ten seconds.
        Releaser fallback(job, std::chrono::seconds(10));
        EXPECT_EQ(Unbox<float>(Probe("Duration", {Wrapper(system)})), 3.5f);
        EXPECT_EQ(Unbox<int32_t>(Call(Module("MainModule"), "GetMaxParticles", {Wrapper(system)})), 77);
        ManagedMinMaxCurve curve{};
        EXPECT_EQ(Call(Module("MainModule"), "GetStartLifetime", {Wrapper(system), &curve}).exception, "");
        // Checked before the fallback goes out of scope, since its destructor releases the job.
        // With the job still blocked here, none of the reads above can have waited for it.
        EXPECT_FALSE(job.finished);
        EXPECT_TRUE(system.jobPending);
    }
    // The job lives on this stack frame and the worker may still be using it, so the test waits
    // for its end before returning. It has been released by now, so the wait is short.
    system.SyncJobs(true);
    EXPECT_TRUE(job.finished);
}
} // namespace
