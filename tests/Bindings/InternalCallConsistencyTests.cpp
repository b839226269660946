// Every method of the engine assembly that is implemented natively must have
// been registered once the player's registration has run, with every binding
// library linked as the player links them (this suite links the platform,
// which stands on all of them): the root domain's set-up, then what the
// engine assembly's load adds (the script-field serializer's structure
// wrappers). A managed extern that no binding registers fails here, naming
// it, instead of throwing MissingMethodException in a game. The other way
// round, every name the registration hands to the runtime is an extern of
// the engine assembly, so no native call is out of the scripts' reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Bindings/AnimationBindings.h"
#include "Bindings/NavMeshBindings.h"
#include "Bindings/ParticleSystemModuleBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Support/EngineFixture.h"
#include "Support/MonoTestDomain.h"

namespace
{
constexpr int kTypeDefinitionTable = 2;
constexpr uint32_t kTypeDefinitionToken = 0x02000000;
constexpr uint32_t kMethodImplementationInternalCall = 0x1000;

// "Namespace.Outer/Inner", the form internal-call names take.
std::string FullName(MonoClass* klass)
{
    std::string name = g_MonoFunctions.mono_class_get_name(klass);
    MonoClass* outermost = klass;
    while (MonoClass* outer = g_MonoFunctions.mono_class_get_nesting_type(outermost))
    {
        name = std::string(g_MonoFunctions.mono_class_get_name(outer)) + "/" + name;
        outermost = outer;
    }
    const std::string nameSpace = g_MonoFunctions.mono_class_get_namespace(outermost);
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

// The full names of the engine assembly's internal-call methods.
std::set<std::string> DeclaredInternalCalls(MonoImage* image)
{
    std::set<std::string> declared;
    const int rows = g_MonoFunctions.mono_image_get_table_rows(image, kTypeDefinitionTable);
    for (int row = 1; row <= rows; ++row)
    {
        MonoClass* klass = g_MonoFunctions.mono_class_get(image, kTypeDefinitionToken | static_cast<uint32_t>(row));
        EXPECT_NE(klass, nullptr) << "type definition " << row;
        if (klass == nullptr)
            continue;
        void* iterator = nullptr;
        while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
        {
            uint32_t implementation = 0;
            g_MonoFunctions.mono_method_get_flags(method, &implementation);
            if ((implementation & kMethodImplementationInternalCall) != 0)
                declared.insert(FullName(klass) + "::" + g_MonoFunctions.mono_method_get_name(method));
        }
    }
    return declared;
}

// The names the player's registration hands to the runtime, recorded by
// running it once more with the runtime's entry replaced.
std::vector<std::string>& RecordedNames()
{
    static std::vector<std::string> names;
    return names;
}

// The function of each recorded name.
std::map<std::string, const void*>& RecordedFunctions()
{
    static std::map<std::string, const void*> functions;
    return functions;
}

void RecordInternalCall(const char* name, const void* function)
{
    RecordedNames().push_back(name);
    RecordedFunctions()[name] = function;
}

std::vector<std::string> RegisteredNames()
{
    RecordedNames().clear();
    auto* const runtimeEntry = g_MonoFunctions.mono_add_internal_call;
    g_MonoFunctions.mono_add_internal_call = &RecordInternalCall;
    RegisterAllInternalCalls();
    g_MonoFunctions.mono_add_internal_call = runtimeEntry;
    return RecordedNames();
}

// The names one registration function hands to the runtime.
std::vector<std::string> NamesRegisteredBy(void (*registerCalls)())
{
    RecordedNames().clear();
    auto* const runtimeEntry = g_MonoFunctions.mono_add_internal_call;
    g_MonoFunctions.mono_add_internal_call = &RecordInternalCall;
    registerCalls();
    g_MonoFunctions.mono_add_internal_call = runtimeEntry;
    return RecordedNames();
}

// "OrvexEngine.Experimental.Director.AnimationClipPlayable::GetSpeed" ->
// "Experimental.Director.AnimationClipPlayable".
std::string CallClass(const std::string& name)
{
    const size_t start = name.find('.') + 1;
    return name.substr(start, name.find("::") - start);
}

std::string Lines(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += "\n  " + name;
    return list;
}

class InternalCallConsistency : public EngineFixture
{
protected:
    MonoImage* EngineImage()
    {
        MonoAssembly* assembly =
            g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), ORVEX_ENGINE_ASSEMBLY_PATH);
        EXPECT_NE(assembly, nullptr);
        return assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
    }
};

TEST_F(InternalCallConsistency, EveryInternalCallOfTheEngineAssemblyIsRegistered)
{
    MonoImage* image = EngineImage();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(InitializeScripting(image));
    const std::set<std::string> declared = DeclaredInternalCalls(image);
    std::vector<std::string> missing;
    for (const std::string& name : declared)
        if (!Scripting::IsInternalCallRegistered(name.c_str()))
            missing.push_back(name);
    CleanupScripting();
    // The walk reaches the engine's declarations.
    EXPECT_GT(declared.size(), 100u);
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " internal calls are declared but never registered:" << Lines(missing);
}

TEST_F(InternalCallConsistency, EveryRegisteredInternalCallIsDeclaredByTheEngineAssembly)
{
    MonoImage* image = EngineImage();
    ASSERT_NE(image, nullptr);
    const std::set<std::string> declared = DeclaredInternalCalls(image);
    const std::vector<std::string> registered = RegisteredNames();
    EXPECT_GT(registered.size(), 1000u);
    std::vector<std::string> undeclared;
    for (const std::string& name : registered)
        if (declared.count(name) == 0)
            undeclared.push_back(name);
    EXPECT_TRUE(undeclared.empty()) << undeclared.size()
                                    << " registered internal calls have no managed extern:" << Lines(undeclared);
}

TEST_F(InternalCallConsistency, RegisteredNamesAreKeptAsGiven)
{
    EXPECT_TRUE(Scripting::IsInternalCallRegistered("OrvexEngine.SystemInfo::get_deviceType"));
    EXPECT_TRUE(Scripting::IsInternalCallRegistered("OrvexEngineInternal.Input.NativeInputSystem::SendInput"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered("OrvexEngine.SystemInfo::get_deviceTyp"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered("OrvexEngine.SystemInfo"));
}

// The legacy particle classes' 75 calls are registered in one run, emitter,
// animator and renderer, each class's members in the order of its table.
TEST_F(InternalCallConsistency, TheLegacyParticleCallsAreRegisteredInTheirOrder)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> classes = {
        {"OrvexEngine.ParticleEmitter",
         {
             "get_emit",
             "set_emit",
             "get_minSize",
             "set_minSize",
             "get_maxSize",
             "set_maxSize",
             "get_minEnergy",
             "set_minEnergy",
             "get_maxEnergy",
             "set_maxEnergy",
             "get_minEmission",
             "set_minEmission",
             "get_maxEmission",
             "set_maxEmission",
             "get_emitterVelocityScale",
             "set_emitterVelocityScale",
             "INTERNAL_get_worldVelocity",
             "INTERNAL_set_worldVelocity",
             "INTERNAL_get_localVelocity",
             "INTERNAL_set_localVelocity",
             "INTERNAL_get_rndVelocity",
             "INTERNAL_set_rndVelocity",
             "get_useWorldSpace",
             "set_useWorldSpace",
             "get_rndRotation",
             "set_rndRotation",
             "get_angularVelocity",
             "set_angularVelocity",
             "get_rndAngularVelocity",
             "set_rndAngularVelocity",
             "get_particles",
             "set_particles",
             "get_particleCount",
             "INTERNAL_CALL_ClearParticles",
             "Emit2",
             "Emit3",
             "Simulate",
             "get_enabled",
             "set_enabled",
         }},
        {"OrvexEngine.ParticleAnimator",
         {
             "get_doesAnimateColor",
             "set_doesAnimateColor",
             "INTERNAL_get_worldRotationAxis",
             "INTERNAL_set_worldRotationAxis",
             "INTERNAL_get_localRotationAxis",
             "INTERNAL_set_localRotationAxis",
             "get_sizeGrow",
             "set_sizeGrow",
             "INTERNAL_get_rndForce",
             "INTERNAL_set_rndForce",
             "INTERNAL_get_force",
             "INTERNAL_set_force",
             "get_damping",
             "set_damping",
             "get_autodestruct",
             "set_autodestruct",
             "get_colorAnimation",
             "set_colorAnimation",
         }},
        {"OrvexEngine.ParticleRenderer",
         {
             "get_particleRenderMode",
             "set_particleRenderMode",
             "get_lengthScale",
             "set_lengthScale",
             "get_velocityScale",
             "set_velocityScale",
             "get_cameraVelocityScale",
             "set_cameraVelocityScale",
             "get_maxParticleSize",
             "set_maxParticleSize",
             "get_uvAnimationXTile",
             "set_uvAnimationXTile",
             "get_uvAnimationYTile",
             "set_uvAnimationYTile",
             "get_uvAnimationCycles",
             "set_uvAnimationCycles",
             "get_uvTiles",
             "set_uvTiles",
         }},
    };
    std::vector<std::string> expected;
    for (const auto& [className, members] : classes)
        for (const std::string& member : members)
            expected.push_back(className + "::" + member);
    const std::vector<std::string> registered = RegisteredNames();
    const auto first = std::find(registered.begin(), registered.end(), expected.front());
    ASSERT_NE(first, registered.end());
    ASSERT_GE(size_t(registered.end() - first), expected.size());
    EXPECT_EQ(std::vector<std::string>(first, first + long(expected.size())), expected);
}
// The particle system's calls are one run grouped by class in the table's
// order, every class with all its calls and no particle call outside the run.
TEST_F(InternalCallConsistency, TheParticleCallsAreOneRunClassByClass)
{
    const std::vector<std::string> registered = RegisteredNames();
    const std::string first = std::string("OrvexEngine.") + kParticleCallClasses[0].name + "::";
    auto at = std::find_if(registered.begin(), registered.end(),
                           [&](const std::string& name) { return name.rfind(first, 0) == 0; });
    ASSERT_NE(at, registered.end());
    std::vector<int> counts(kParticleCallClassCount, 0);
    int callClass = 0;
    int run = 0;
    for (; at != registered.end(); ++at, ++run)
    {
        while (callClass < kParticleCallClassCount &&
               at->rfind(std::string("OrvexEngine.") + kParticleCallClasses[callClass].name + "::", 0) != 0)
            ++callClass;
        if (callClass == kParticleCallClassCount)
            break;
        ++counts[callClass];
    }
    int whole = 0;
    int counted = 0;
    for (int c = 0; c < kParticleCallClassCount; ++c)
    {
        EXPECT_EQ(counts[c], kParticleCallClasses[c].count) << kParticleCallClasses[c].name;
        whole += kParticleCallClasses[c].count;
        counted += counts[c];
    }
    EXPECT_EQ(whole, 589);
    EXPECT_EQ(run, counted);
    // No particle call sits outside the run.
    int total = 0;
    for (const std::string& name : registered)
        for (const ParticleCallClassInfo& info : kParticleCallClasses)
            if (name.rfind(std::string("OrvexEngine.") + info.name + "::", 0) == 0)
                ++total;
    EXPECT_EQ(total, counted);
}

// The animation module registers its tables in their fixed order, each
// holding its classes' calls one class after the other with the table's
// count (the director playables' six tables together 65), the Animator's
// beginning with the clip record's call; the avatar mask's twelve follow the
// whole run, 345 calls in all.
TEST_F(InternalCallConsistency, TheAnimationCallsAreTheModuleTablesInTheirOrder)
{
    const std::string director = "Experimental.Director.";
    const struct
    {
        std::vector<std::string> classes;
        size_t count;
    } expected[] = {
        {{"RuntimeAnimatorController"}, 1},
        {{"AnimatorClipInfo", "Animator"}, 137},
        {{"AnimatorUtility"}, 2},
        {{}, 0},
        {{"AnimationClip", "Animation", "AnimationState"}, 80},
        {{"AvatarBuilder"}, 2},
        {{"Avatar", "HumanTrait"}, 22},
        {{"AnimatorOverrideController"}, 11},
        {{}, 0},
        {{director + "AnimationPlayableGraphExtensions", director + "AnimationPlayableOutput",
          director + "AnimationClipPlayable", director + "AnimatorControllerPlayable",
          director + "AnimationOffsetPlayable"},
         65},
        {{"HumanPoseHandler"}, 4},
        {{"Motion"}, 9},
    };
    ASSERT_EQ(kAnimationCallTableCount, int32_t(std::size(expected)));

    std::vector<std::string> module;
    for (int32_t t = 0; t < kAnimationCallTableCount; ++t)
    {
        const std::vector<std::string> names = NamesRegisteredBy(AnimationCallTables()[t].registerCalls);
        EXPECT_EQ(names.size(), expected[t].count) << "table " << t;
        // Each name's class is the current one or one further on the list.
        size_t current = 0;
        for (const std::string& name : names)
        {
            while (current < expected[t].classes.size() && CallClass(name) != expected[t].classes[current])
                ++current;
            EXPECT_LT(current, expected[t].classes.size()) << "table " << t << " out of order at " << name;
        }
        module.insert(module.end(), names.begin(), names.end());
    }
    const std::vector<std::string> animator = NamesRegisteredBy(AnimationCallTables()[1].registerCalls);
    ASSERT_EQ(animator.size(), 137u);
    EXPECT_EQ(animator[0], "OrvexEngine.AnimatorClipInfo::ClipInstanceToScriptingObject");
    EXPECT_EQ(animator[1], "OrvexEngine.Animator::get_isOptimizable");
    EXPECT_EQ(animator[80], "OrvexEngine.Animator::IsControlled");
    EXPECT_EQ(animator[136], "OrvexEngine.Animator::set_fireEvents");

    // The whole registration holds the module as one run, the mask after it.
    const std::vector<std::string> registered = RegisteredNames();
    auto at = std::find(registered.begin(), registered.end(), module.front());
    EXPECT_EQ(module.size(), 333u);
    ASSERT_GE(size_t(registered.end() - at), module.size() + 12);
    EXPECT_EQ(std::vector<std::string>(at, at + long(module.size())), module);
    for (auto mask = at + long(module.size()); mask != at + long(module.size()) + 12; ++mask)
        EXPECT_EQ(CallClass(*mask), "AvatarMask") << *mask;
    EXPECT_EQ(std::count_if(registered.begin(), registered.end(),
                            [](const std::string& name) { return CallClass(name) == "AvatarMask"; }),
              12);
}
// The terrain module's two tables, Terrain's with TerrainExtensions' and
// Tree's, then TerrainData's, and the terrain physics module's TerrainCollider table:
// each one run, in module order, starting and ending with the calls the
// tables start and end with.
TEST_F(InternalCallConsistency, TheTerrainCallsAreTheModulesTablesInTheirOrder)
{
    const std::vector<std::string> registered = RegisteredNames();
    struct Run
    {
        std::vector<std::string> classes;
        size_t count;
        const char* first;
        const char* last;
    } runs[] = {
        {{"Terrain", "TerrainExtensions", "Tree"},
         68,
         "OrvexEngine.Terrain::GetTerrainDataInternal",
         "OrvexEngine.Tree::get_hasSpeedTreeWind"},
        {{"TerrainData"},
         78,
         "OrvexEngine.TerrainData::Internal_GetMaximumResolution",
         "OrvexEngine.TerrainData::INTERNAL_CALL_RemoveTrees"},
        {{"TerrainCollider"},
         2,
         "OrvexEngine.TerrainCollider::get_terrainData",
         "OrvexEngine.TerrainCollider::set_terrainData"},
    };
    size_t after = 0;
    for (const Run& run : runs)
    {
        const auto inRun = [&](const std::string& name)
        { return std::find(run.classes.begin(), run.classes.end(), CallClass(name)) != run.classes.end(); };
        const auto begin = std::find_if(registered.begin(), registered.end(), inRun);
        ASSERT_NE(begin, registered.end()) << run.first;
        const auto end = std::find_if_not(begin, registered.end(), inRun);
        EXPECT_EQ(size_t(end - begin), run.count) << run.first;
        EXPECT_EQ(std::count_if(registered.begin(), registered.end(), inRun), std::ptrdiff_t(run.count)) << run.first;
        EXPECT_EQ(*begin, run.first);
        EXPECT_EQ(*(end - 1), run.last);
        EXPECT_GE(size_t(begin - registered.begin()), after) << run.first << " comes after the table before it";
        after = size_t(end - registered.begin());
    }
}

// The navigation module's six tables, each in its classes' order, are what
// its registration hands over, and exactly the internal-call members of the
// engine assembly's OrvexEngine.AI classes; renamed pairs share a function.
TEST_F(InternalCallConsistency, TheNavigationCallsAreTheModuleTablesInTheirOrder)
{
    const std::string ai = "AI.";
    const struct
    {
        std::vector<std::string> classes;
        size_t count;
    } expected[] = {
        {{ai + "NavMeshData", ai + "NavMesh"}, 45},
        {{ai + "NavMeshPath"}, 6},
        {{ai + "NavMeshAgent"}, 73},
        {{ai + "NavMeshObstacle"}, 21},
        {{ai + "OffMeshLinkData", ai + "OffMeshLink"}, 19},
        {{ai + "NavMeshBuildSettings", ai + "NavMeshBuildSource", ai + "NavMeshBuildMarkup", ai + "NavMeshBuilder"}, 8},
    };
    const std::vector<std::string> names = NamesRegisteredBy(&RegisterAIInternalCalls);
    ASSERT_EQ(names.size(), 172u);
    size_t at = 0;
    for (size_t t = 0; t < std::size(expected); ++t)
    {
        size_t current = 0;
        for (size_t i = 0; i < expected[t].count; ++i, ++at)
        {
            while (current < expected[t].classes.size() && CallClass(names[at]) != expected[t].classes[current])
                ++current;
            EXPECT_LT(current, expected[t].classes.size()) << "table " << t << " out of order at " << names[at];
        }
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    MonoImage* image = EngineImage();
    ASSERT_NE(image, nullptr);
    std::vector<std::string> declared;
    for (const std::string& name : DeclaredInternalCalls(image))
        if (name.rfind("OrvexEngine.AI.", 0) == 0)
            declared.push_back(name);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, declared);

    const char* const pairs[][2] = {
        {"NavMesh::SetAreaCost", "NavMesh::SetLayerCost"},
        {"NavMesh::GetAreaCost", "NavMesh::GetLayerCost"},
        {"NavMesh::GetAreaFromName", "NavMesh::GetNavMeshLayerFromName"},
        {"NavMeshAgent::SetAreaCost", "NavMeshAgent::SetLayerCost"},
        {"NavMeshAgent::GetAreaCost", "NavMeshAgent::GetLayerCost"},
        {"NavMeshAgent::get_walkableMask", "NavMeshAgent::get_areaMask"},
        {"NavMeshAgent::set_walkableMask", "NavMeshAgent::set_areaMask"},
        {"OffMeshLink::get_navMeshLayer", "OffMeshLink::get_area"},
        {"OffMeshLink::set_navMeshLayer", "OffMeshLink::set_area"},
    };
    for (const auto& pair : pairs)
        EXPECT_EQ(RecordedFunctions().at("OrvexEngine.AI." + std::string(pair[0])),
                  RecordedFunctions().at("OrvexEngine.AI." + std::string(pair[1])))
            << pair[0];
}
} // namespace

// The video module hands over the clip's table, then the player's, each in
// its order.
TEST_F(InternalCallConsistency, TheVideoCallsAreTheClipTableThenThePlayerTable)
{
    const std::vector<std::string> registered = RegisteredNames();
    const auto clipBegin =
        std::find(registered.begin(), registered.end(), std::string("OrvexEngine.Video.VideoClip::get_originalPath"));
    ASSERT_NE(clipBegin, registered.end());
    const std::vector<std::string> expected = {"OrvexEngine.Video.VideoClip::get_height",
                                               "OrvexEngine.Video.VideoPlayer::get_source"};
    ASSERT_GE(registered.end() - clipBegin, 82);
    EXPECT_EQ(*(clipBegin + 9), expected[0]);
    EXPECT_EQ(*(clipBegin + 10), expected[1]);
    EXPECT_EQ(*(clipBegin + 81), "OrvexEngine.Video.VideoPlayer::set_sendFrameReadyEvents");
    EXPECT_EQ(std::count_if(registered.begin(), registered.end(),
                            [](const std::string& name) { return name.rfind("OrvexEngine.Video.", 0) == 0; }),
              82);
}

// The VR module registers its table (29 names), then the test class's (10
// names), one run in the documented order.
TEST_F(InternalCallConsistency, TheVRCallsAreTheDeviceTableThenTheTestTable)
{
    const std::vector<std::string> registered = RegisteredNames();
    const auto begin =
        std::find(registered.begin(), registered.end(), std::string("OrvexEngine.VR.VRSettings::get_enabled"));
    ASSERT_NE(begin, registered.end());
    const std::vector<std::string> expected = {
        "OrvexEngine.VR.VRSettings::get_enabled",
        "OrvexEngine.VR.VRSettings::set_enabled",
        "OrvexEngine.VR.VRSettings::get_isDeviceActive",
        "OrvexEngine.VR.VRSettings::get_showDeviceView",
        "OrvexEngine.VR.VRSettings::set_showDeviceView",
        "OrvexEngine.VR.VRSettings::get_renderScale",
        "OrvexEngine.VR.VRSettings::set_renderScale",
        "OrvexEngine.VR.VRSettings::get_eyeTextureWidth",
        "OrvexEngine.VR.VRSettings::get_eyeTextureHeight",
        "OrvexEngine.VR.VRSettings::get_renderViewportScaleInternal",
        "OrvexEngine.VR.VRSettings::set_renderViewportScaleInternal",
        "OrvexEngine.VR.VRSettings::get_loadedDeviceName",
        "OrvexEngine.VR.VRSettings::LoadDeviceByName",
        "OrvexEngine.VR.VRSettings::get_supportedDevices",
        "OrvexEngine.VR.VRDevice::get_isPresent",
        "OrvexEngine.VR.VRDevice::get_family",
        "OrvexEngine.VR.VRDevice::get_model",
        "OrvexEngine.VR.VRDevice::get_refreshRate",
        "OrvexEngine.VR.VRDevice::GetTrackingSpaceType",
        "OrvexEngine.VR.VRDevice::SetTrackingSpaceType",
        "OrvexEngine.VR.VRDevice::INTERNAL_CALL_GetNativePtr",
        "OrvexEngine.VR.VRStats::TryGetGPUTimeLastFrame",
        "OrvexEngine.VR.VRStats::TryGetDroppedFrameCount",
        "OrvexEngine.VR.VRStats::TryGetFramePresentCount",
        "OrvexEngine.VR.InputTracking::INTERNAL_CALL_GetLocalPosition",
        "OrvexEngine.VR.InputTracking::INTERNAL_CALL_GetLocalRotation",
        "OrvexEngine.VR.InputTracking::Recenter",
        "OrvexEngine.VR.InputTracking::get_disablePositionalTracking",
        "OrvexEngine.VR.InputTracking::set_disablePositionalTracking",
        "OrvexEngine.Internal.VR.VRTestMock::Reset",
        "OrvexEngine.Internal.VR.VRTestMock::AddTrackedDevice",
        "OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateTrackedDevice",
        "OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateLeftEye",
        "OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateRightEye",
        "OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateLeftHand",
        "OrvexEngine.Internal.VR.VRTestMock::INTERNAL_CALL_UpdateRightHand",
        "OrvexEngine.Internal.VR.VRTestMock::AddController",
        "OrvexEngine.Internal.VR.VRTestMock::UpdateControllerAxis",
        "OrvexEngine.Internal.VR.VRTestMock::UpdateControllerButton",
    };
    ASSERT_GE(registered.end() - begin, std::ptrdiff_t(expected.size()));
    EXPECT_EQ(expected, std::vector<std::string>(begin, begin + std::ptrdiff_t(expected.size())));
}
