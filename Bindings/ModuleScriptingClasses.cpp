/*
 * Looks up the script classes, methods and field offsets that native modules use, and keeps one
 * record of them per module. Each getter at the end goes through its own ModuleCache, which builds
 * the record on first use, registers the functions that rebuild and free it, and then returns the
 * stored one. The physics, particle and terrain fill functions also test whether the script types
 * have a layout that native code can write or copy. A mismatch logs an error and clears a flag in
 * the record but stops nothing, so that flag has to be read before raw memory is touched.
 */
#include "Bindings/ModuleScriptingClasses.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "Bindings/ParticleSystemModuleBindings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace
{
// Every lookup below searches this one assembly; a class that lives elsewhere cannot go through
// Method or Class.
constexpr const char* kEngine = "OrvexEngine.dll";
constexpr const char* kNamespace = "OrvexEngine";

// The namespace defaults to the engine's root one. The scene and video fill functions pass their
// own, since their classes sit in nested namespaces.
ScriptingMethod Method(const char* className, const char* name, const char* nameSpace = kNamespace)
{
    return Scripting::FindMethodOrLog(kEngine, nameSpace, className, name);
}

// A nested class is named with a slash after its outer class, as in ParticleSystem/Burst.
MonoClass* Class(const char* name)
{
    return Scripting::FindClassOrLog(kEngine, kNamespace, name);
}

// One module's record: made by Build (registered as a class cache on the
// first Get), freed by Free before the assemblies go.
template<class Record, void (*Fill)(Record&)>
struct ModuleCache
{
    // Null means not built. Each pairing of record type and fill function is a separate
    // instantiation, so the modules never share this pointer.
    static Record* s_Record;

    // Overwrites the pointer without looking at it, so a rebuild has to come after Free.
    static void Build()
    {
        s_Record = ORVEX_NEW_ALIGNED(Record, kMemScriptManager, 16);
        Fill(*s_Record);
    }

    // Class and method pointers lose their meaning once the assemblies are gone, so the whole
    // record goes with them. References handed out by Get dangle from here on; callers should ask
    // Get again instead of keeping one across a reload.
    static void Free()
    {
        ORVEX_DELETE(s_Record, kMemScriptManager);
        s_Record = nullptr;
    }

    // The test and the build take no lock, so the first call for a record must not run on two
    // threads at once.
    static const Record& Get()
    {
        if (s_Record == nullptr)
        {
            Build();
            // Sits inside the null test so that ordinary calls do not register the pair again.
            // Both functions are static and take no arguments, which lets them be passed as plain
            // pointers.
            Scripting::RegisterClassCache(&Build, &Free);
        }
        return *s_Record;
    }
};
// A static member of a template needs this definition outside the class. The null is a constant
// initializer, set before any dynamic initialization runs, so even an early Get sees a valid "not
// built" state.
template<class Record, void (*Fill)(Record&)>
Record* ModuleCache<Record, Fill>::s_Record = nullptr;

void FillAudio(AudioScriptingClasses& record)
{
    record.invokePCMReaderCallback_Internal = Method("AudioClip", "InvokePCMReaderCallback_Internal");
    record.invokePCMSetPositionCallback_Internal = Method("AudioClip", "InvokePCMSetPositionCallback_Internal");
    record.invokeOnAudioConfigurationChanged = Method("AudioSettings", "InvokeOnAudioConfigurationChanged");
    // Uses the plain lookup rather than the logging one that the methods above go through, so a
    // missing class shows up only as the stored result.
    record.webCamDevice = Scripting::FindClass(kEngine, kNamespace, "WebCamDevice");
}

void FillCamera(CameraScriptingClasses& record)
{
    record.fireOnPreCull = Method("Camera", "FireOnPreCull");
    record.fireOnPreRender = Method("Camera", "FireOnPreRender");
    record.fireOnPostRender = Method("Camera", "FireOnPostRender");
}

void FillScene(SceneScriptingClasses& record)
{
    const char* scenes = "OrvexEngine.SceneManagement";
    record.internal_SceneLoaded = Method("SceneManager", "Internal_SceneLoaded", scenes);
    record.internal_SceneUnloaded = Method("SceneManager", "Internal_SceneUnloaded", scenes);
    record.internal_ActiveSceneChanged = Method("SceneManager", "Internal_ActiveSceneChanged", scenes);
}

void FillVideo(VideoScriptingClasses& record)
{
    const char* video = "OrvexEngine.Video";
    record.invokeErrorReceivedCallback_Internal = Method("VideoPlayer", "InvokeErrorReceivedCallback_Internal", video);
    record.invokeFrameDroppedCallback_Internal = Method("VideoPlayer", "InvokeFrameDroppedCallback_Internal", video);
    record.invokeFrameReadyCallback_Internal = Method("VideoPlayer", "InvokeFrameReadyCallback_Internal", video);
    record.invokeLoopPointReachedCallback_Internal =
        Method("VideoPlayer", "InvokeLoopPointReachedCallback_Internal", video);
    record.invokePrepareCompletedCallback_Internal =
        Method("VideoPlayer", "InvokePrepareCompletedCallback_Internal", video);
    record.invokeSeekCompletedCallback_Internal = Method("VideoPlayer", "InvokeSeekCompletedCallback_Internal", video);
    record.invokeStartedCallback_Internal = Method("VideoPlayer", "InvokeStartedCallback_Internal", video);
}

// A value type's field offset from the start of the value; -1 without it.
int32_t ValueFieldOffset(MonoClass* klass, const char* name)
{
    // Does not test klass itself: FillPhysics and LaidOut both turn away a null class before they
    // get here.
    MonoClassField* field = Scripting::GetClassField(klass, name);
    // Mono counts field offsets from the start of the boxed object, header included, even for
    // value types. With a 16-byte header, a first field reported at 16 becomes 0, which is its
    // place in an unboxed value or an array element.
    return field != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(field)) - int32_t(kMonoObjectHeaderSize)
                            : -1;
}

void FillPhysics(PhysicsScriptingClasses& record)
{
    record.raycastHit = Class("RaycastHit");
    record.collider = Class("Collider");
    // Without the struct there is nothing to measure. The offsets and hitLayoutUsable keep the
    // values the record was created with, and the layout error below is not logged.
    if (record.raycastHit == nullptr)
        return;
    // The instance size includes the object header as well; taking it off leaves the size of the
    // bare struct, the same base that the offsets below use.
    record.hitSize = Scripting::GetClassInstanceSize(record.raycastHit) - int32_t(kMonoObjectHeaderSize);
    record.pointOffset = ValueFieldOffset(record.raycastHit, "m_Point");
    record.normalOffset = ValueFieldOffset(record.raycastHit, "m_Normal");
    record.faceIndexOffset = ValueFieldOffset(record.raycastHit, "m_FaceID");
    record.distanceOffset = ValueFieldOffset(record.raycastHit, "m_Distance");
    record.uvOffset = ValueFieldOffset(record.raycastHit, "m_UV");
    record.colliderOffset = ValueFieldOffset(record.raycastHit, "m_Collider");
    const int32_t offsets[] = {record.pointOffset,    record.normalOffset, record.faceIndexOffset,
                               record.distanceOffset, record.uvOffset,     record.colliderOffset};
    // The collider is a reference, so it needs pointer alignment and room for a whole pointer.
    // With 8-byte pointers and a 48-byte struct, offset 40 passes (40 + 8 = 48), while 44 fails
    // both tests.
    bool usable = record.colliderOffset >= 0 && record.colliderOffset % int32_t(sizeof(void*)) == 0 &&
                  record.colliderOffset + int32_t(sizeof(void*)) <= record.hitSize;
    // A field that was not found has offset -1 and fails here. The others must leave at least four
    // bytes before the end: in a 48-byte struct 44 passes and 45 does not.
    for (int32_t offset : offsets)
        usable = usable && offset >= 0 && offset + 4 <= record.hitSize;
    record.hitLayoutUsable = usable;
    if (!usable)
        ORVEX_ERROR("The script struct RaycastHit does not hold the fields the physics queries write");
}
// Every named field at its offset and the value of its size.
bool LaidOut(MonoClass* klass, int32_t size, std::initializer_list<std::pair<const char*, int32_t>> fields)
{
    // The null test has to come first, because the size query needs a class. Comparing the exact
    // size also catches a field added to the script struct that moved none of the listed ones.
    if (klass == nullptr || Scripting::GetClassInstanceSize(klass) - int32_t(kMonoObjectHeaderSize) != size)
        return false;
    // The order of the list does not matter, as each field is looked up by name. A missing field
    // gives -1, which can never equal an offsetof value, so it counts as a mismatch.
    for (const auto& field : fields)
        if (ValueFieldOffset(klass, field.first) != field.second)
            return false;
    return true;
}

// Sets two independent flags: formsUsable for curves, gradients and bursts, recordsUsable for
// particles and collision events. One group failing leaves the other usable.
void FillParticleSystem(ParticleSystemScriptingClasses& record)
{
    record.animationCurve = Class("AnimationCurve");
    record.gradient = Class("Gradient");
    // The native struct is the reference: its sizeof and offsetof values are what the script
    // struct has to match. Changing a member of ManagedMinMaxCurve therefore requires the same
    // change in the script type. The class itself is used for the check only and is not stored.
    const bool curve = LaidOut(Class("ParticleSystem/MinMaxCurve"), int32_t(sizeof(ManagedMinMaxCurve)),
                               {{"m_Mode", int32_t(offsetof(ManagedMinMaxCurve, mode))},
                                {"m_CurveMultiplier", int32_t(offsetof(ManagedMinMaxCurve, curveMultiplier))},
                                {"m_CurveMin", int32_t(offsetof(ManagedMinMaxCurve, curveMin))},
                                {"m_CurveMax", int32_t(offsetof(ManagedMinMaxCurve, curveMax))},
                                {"m_ConstantMin", int32_t(offsetof(ManagedMinMaxCurve, constantMin))},
                                {"m_ConstantMax", int32_t(offsetof(ManagedMinMaxCurve, constantMax))}});
    const bool gradient = LaidOut(Class("ParticleSystem/MinMaxGradient"), int32_t(sizeof(ManagedMinMaxGradient)),
                                  {{"m_Mode", int32_t(offsetof(ManagedMinMaxGradient, mode))},
                                   {"m_GradientMin", int32_t(offsetof(ManagedMinMaxGradient, gradientMin))},
                                   {"m_GradientMax", int32_t(offsetof(ManagedMinMaxGradient, gradientMax))},
                                   {"m_ColorMin", int32_t(offsetof(ManagedMinMaxGradient, colorMin))},
                                   {"m_ColorMax", int32_t(offsetof(ManagedMinMaxGradient, colorMax))}});
    const bool burst = LaidOut(Class("ParticleSystem/Burst"), int32_t(sizeof(ManagedBurst)),
                               {{"m_Time", int32_t(offsetof(ManagedBurst, time))},
                                {"m_MinCount", int32_t(offsetof(ManagedBurst, minCount))},
                                {"m_MaxCount", int32_t(offsetof(ManagedBurst, maxCount))},
                                {"m_CycleCount", int32_t(offsetof(ManagedBurst, cycleCount))},
                                {"m_RepeatInterval", int32_t(offsetof(ManagedBurst, repeatInterval))}});
    // The three layouts were computed into their own variables, so one failure does not skip the
    // lookups of the others. AnimationCurve and Gradient are tested for presence only, since
    // LaidOut was applied just to the value types.
    record.formsUsable = curve && gradient && burst && record.animationCurve != nullptr && record.gradient != nullptr;
    if (!record.formsUsable)
        ORVEX_ERROR("The script particle curve, colour range or burst does not hold the fields the particle calls use");
    // legacyParticle and vertexStream take part in neither flag, so they can be missing even when
    // both flags are true.
    record.legacyParticle = Class("Particle");
    record.collisionEvent = Class("ParticleCollisionEvent");
    record.particle = Class("ParticleSystem/Particle");
    record.vertexStream = Class("ParticleSystemVertexStream");
    // Some names differ between the two sides: m_Lifetime has to sit where remainingLifetime does.
    // m_EmitAccumulator1 is matched one float into auxiliary, so if that member began at 100, the
    // script field would have to be at 104. The first float of auxiliary is not named and is
    // covered only by the total size.
    const bool particle =
        LaidOut(record.particle, int32_t(sizeof(ManagedParticle)),
                {{"m_Position", int32_t(offsetof(ManagedParticle, position))},
                 {"m_AngularVelocity", int32_t(offsetof(ManagedParticle, angularVelocity))},
                 {"m_StartSize", int32_t(offsetof(ManagedParticle, startSize))},
                 {"m_StartColor", int32_t(offsetof(ManagedParticle, startColor))},
                 {"m_Lifetime", int32_t(offsetof(ManagedParticle, remainingLifetime))},
                 {"m_StartLifetime", int32_t(offsetof(ManagedParticle, startLifetime))},
                 {"m_EmitAccumulator1", int32_t(offsetof(ManagedParticle, auxiliary) + sizeof(float))}});
    const bool collision =
        LaidOut(record.collisionEvent, int32_t(sizeof(ParticleCollisionEventRecord)),
                {{"m_Intersection", int32_t(offsetof(ParticleCollisionEventRecord, intersection))},
                 {"m_Normal", int32_t(offsetof(ParticleCollisionEventRecord, normal))},
                 {"m_Velocity", int32_t(offsetof(ParticleCollisionEventRecord, velocity))},
                 {"m_ColliderInstanceID", int32_t(offsetof(ParticleCollisionEventRecord, colliderInstanceID))}});
    // Both structs have to match, so a wrong collision event also rules out the particle copies,
    // and the other way round.
    record.recordsUsable = particle && collision;
    if (!record.recordsUsable)
        ORVEX_ERROR("The script particle or collision event does not hold the fields the particle calls copy");
}
// An object field's offset from the object's start; -1 without it.
int32_t ObjectFieldOffset(MonoClass* klass, const char* name)
{
    // Keeps the header in the result, unlike ValueFieldOffset, because these fields are reached
    // from the object's own address: a first field after a 16-byte header stays 16 instead of
    // becoming 0. Null classes are accepted, since FillTerrain passes lookup results on untested.
    MonoClassField* field = klass != nullptr ? Scripting::GetClassField(klass, name) : nullptr;
    return field != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(field)) : -1;
}

void FillTerrain(TerrainScriptingClasses& record)
{
    record.detailPrototype = Class("DetailPrototype");
    record.splatPrototype = Class("SplatPrototype");
    record.terrain = Class("Terrain");
    // Looked up without the logging variant that the next two methods use, so its absence is not
    // reported from here.
    record.createTerrainGameObject = Scripting::FindMethod(kEngine, kNamespace, "Terrain", "CreateTerrainGameObject");
    record.getTerrainDataInternal = Method("Terrain", "GetTerrainDataInternal");
    record.getAlphamapResolutionInternal = Method("TerrainData", "GetAlphamapResolutionInternal");
    record.treeInstance = Class("TreeInstance");
    record.treePrototype = Class("TreePrototype");
    // A tree instance is a value type and must match the native struct exactly. The script's
    // prototypeIndex corresponds to the native member called index.
    record.treeInstanceUsable = LaidOut(record.treeInstance, int32_t(sizeof(TreeInstance)),
                                        {{"position", int32_t(offsetof(TreeInstance, position))},
                                         {"widthScale", int32_t(offsetof(TreeInstance, widthScale))},
                                         {"heightScale", int32_t(offsetof(TreeInstance, heightScale))},
                                         {"rotation", int32_t(offsetof(TreeInstance, rotation))},
                                         {"color", int32_t(offsetof(TreeInstance, color))},
                                         {"lightmapColor", int32_t(offsetof(TreeInstance, lightmapColor))},
                                         {"prototypeIndex", int32_t(offsetof(TreeInstance, index))},
                                         {"temporaryDistance", int32_t(offsetof(TreeInstance, temporaryDistance))}});
    // The prototypes are handled as objects rather than values. Their offsets are recorded instead
    // of compared with a native struct, so script fields may move as long as their names stay.
    MonoClass* tree = record.treePrototype;
    record.treePrefab = ObjectFieldOffset(tree, "m_Prefab");
    record.treeBendFactor = ObjectFieldOffset(tree, "m_BendFactor");
    MonoClass* splat = record.splatPrototype;
    record.splatTexture = ObjectFieldOffset(splat, "m_Texture");
    record.splatNormalMap = ObjectFieldOffset(splat, "m_NormalMap");
    record.splatTileSize = ObjectFieldOffset(splat, "m_TileSize");
    record.splatTileOffset = ObjectFieldOffset(splat, "m_TileOffset");
    record.splatSpecularMetallic = ObjectFieldOffset(splat, "m_SpecularMetallic");
    record.splatSmoothness = ObjectFieldOffset(splat, "m_Smoothness");
    MonoClass* detail = record.detailPrototype;
    record.detailPrototypeObject = ObjectFieldOffset(detail, "m_Prototype");
    record.detailPrototypeTexture = ObjectFieldOffset(detail, "m_PrototypeTexture");
    record.detailHealthyColor = ObjectFieldOffset(detail, "m_HealthyColor");
    record.detailDryColor = ObjectFieldOffset(detail, "m_DryColor");
    record.detailMinWidth = ObjectFieldOffset(detail, "m_MinWidth");
    record.detailMaxWidth = ObjectFieldOffset(detail, "m_MaxWidth");
    record.detailMinHeight = ObjectFieldOffset(detail, "m_MinHeight");
    record.detailMaxHeight = ObjectFieldOffset(detail, "m_MaxHeight");
    record.detailNoiseSpread = ObjectFieldOffset(detail, "m_NoiseSpread");
    record.detailBendFactor = ObjectFieldOffset(detail, "m_BendFactor");
    record.detailRenderMode = ObjectFieldOffset(detail, "m_RenderMode");
    record.detailUsePrototypeMesh = ObjectFieldOffset(detail, "m_UsePrototypeMesh");
    // Holds all twenty prototype offsets read above. A newly added one has to be listed here too,
    // or a missing field would leave prototypesUsable true.
    const int32_t offsets[] = {record.treePrefab,           record.treeBendFactor,         record.splatTexture,
                               record.splatNormalMap,       record.splatTileSize,          record.splatTileOffset,
                               record.splatSpecularMetallic, record.splatSmoothness,       record.detailPrototypeObject,
                               record.detailPrototypeTexture, record.detailHealthyColor,   record.detailDryColor,
                               record.detailMinWidth,       record.detailMaxWidth,         record.detailMinHeight,
                               record.detailMaxHeight,      record.detailNoiseSpread,      record.detailBendFactor,
                               record.detailRenderMode,     record.detailUsePrototypeMesh};
    bool usable = true;
    // The lower bound is the header size rather than zero: it rejects the -1 of a missing field
    // and any offset that would fall inside the object header.
    for (int32_t offset : offsets)
        usable = usable && offset >= int32_t(kMonoObjectHeaderSize);
    // References are stored pointer-aligned.
    for (int32_t offset : {record.treePrefab, record.splatTexture, record.splatNormalMap, record.detailPrototypeObject,
                           record.detailPrototypeTexture})
        usable = usable && offset % int32_t(sizeof(void*)) == 0;
    // One missing or misplaced field in any of the three prototype classes clears this flag for
    // all of them. With 8-byte pointers, a reference at 24 is accepted and one at 20 is not.
    record.prototypesUsable = usable;
    // Tree instances and prototypes keep separate flags but share this message, so the flags are
    // what tell which of them failed.
    if (!record.treeInstanceUsable || !record.prototypesUsable)
        ORVEX_ERROR("The script tree, splat or detail records do not hold the fields the terrain calls copy");
}
} // namespace

// The first call does all the lookups, so the script assemblies must be loaded by then. The same
// holds for the getters below.
const TerrainScriptingClasses& GetTerrainScriptingClasses()
{
    return ModuleCache<TerrainScriptingClasses, &FillTerrain>::Get();
}

const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses()
{
    return ModuleCache<ParticleSystemScriptingClasses, &FillParticleSystem>::Get();
}

const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    return ModuleCache<PhysicsScriptingClasses, &FillPhysics>::Get();
}

// The audio, camera, scene and video fill functions store lookup results as they come and set no
// usable flag, so the individual entry is the only sign of a failed lookup.
const AudioScriptingClasses& GetAudioScriptingClasses()
{
    return ModuleCache<AudioScriptingClasses, &FillAudio>::Get();
}

const CameraScriptingClasses& GetCameraScriptingClasses()
{
    return ModuleCache<CameraScriptingClasses, &FillCamera>::Get();
}

const SceneScriptingClasses& GetSceneScriptingClasses()
{
    return ModuleCache<SceneScriptingClasses, &FillScene>::Get();
}

const VideoScriptingClasses& GetVideoScriptingClasses()
{
    return ModuleCache<VideoScriptingClasses, &FillVideo>::Get();
}
