#pragma once

// The managed methods and classes of the engine assembly that the audio, the
// cameras, the scenes, the terrain and the video modules call or make (the immediate-mode GUI's record
// lives with the GUI, Runtime/IMGUI/GUIScriptingClasses.h): one record per
// module, built on the first Get (an absent method or class is logged,
// "Unable to find ...", and left empty; callers test an entry before use)
// and registered as a scripting class cache, so that it is freed before the
// assemblies are reloaded and built again for the new ones. A run that never
// asks builds none and logs nothing.
//
// Threading: main thread.

#include "Runtime/Mono/ScriptingApi.h"

struct AudioScriptingClasses
{
    ScriptingMethod invokePCMReaderCallback_Internal;
    ScriptingMethod invokePCMSetPositionCallback_Internal;
    ScriptingMethod invokeOnAudioConfigurationChanged;
    // Looked up without a message.
    MonoClass* webCamDevice = nullptr;
};

struct CameraScriptingClasses
{
    ScriptingMethod fireOnPreCull;
    ScriptingMethod fireOnPreRender;
    ScriptingMethod fireOnPostRender;
};

// The scene manager's notifications, all static: (scene, load mode),
// (scene) and (previous scene, new scene), a scene passed as its handle.
struct SceneScriptingClasses
{
    ScriptingMethod internal_SceneLoaded;
    ScriptingMethod internal_SceneUnloaded;
    ScriptingMethod internal_ActiveSceneChanged;
};

struct VideoScriptingClasses
{
    ScriptingMethod invokeErrorReceivedCallback_Internal;
    ScriptingMethod invokeFrameDroppedCallback_Internal;
    ScriptingMethod invokeFrameReadyCallback_Internal;
    ScriptingMethod invokeLoopPointReachedCallback_Internal;
    ScriptingMethod invokePrepareCompletedCallback_Internal;
    ScriptingMethod invokeSeekCompletedCallback_Internal;
    ScriptingMethod invokeStartedCallback_Internal;
};

// The script structs the 3D physics queries fill: "RaycastHit" written field
// by field at its managed offsets (from the start of the value), with its
// collider reference stored through the runtime's write barrier.
struct PhysicsScriptingClasses
{
    MonoClass* raycastHit = nullptr;
    MonoClass* collider = nullptr;
    int32_t hitSize = 0;
    int32_t pointOffset = 0, normalOffset = 0, faceIndexOffset = 0, distanceOffset = 0, uvOffset = 0;
    int32_t colliderOffset = 0;
    // Every field was found and the value holds them.
    bool hitLayoutUsable = false;
};

// The particle calls' managed classes: the curve and gradient classes the
// conversions make, and whether the script curve, colour range and burst
// ("ParticleSystem/MinMaxCurve", "ParticleSystem/MinMaxGradient",
// "ParticleSystem/Burst") hold their fields where the native forms put them.
struct ParticleSystemScriptingClasses
{
    MonoClass* animationCurve = nullptr;
    MonoClass* gradient = nullptr;
    bool formsUsable = false;
    // The element classes of the particle lists and arrays: the legacy
    // "Particle", "ParticleCollisionEvent", "ParticleSystem/Particle" and
    // "ParticleSystemVertexStream" (null when absent), and whether the two
    // particle records hold their fields where ManagedParticle and the
    // 40-byte collision event put them.
    MonoClass* legacyParticle = nullptr;
    MonoClass* collisionEvent = nullptr;
    MonoClass* particle = nullptr;
    MonoClass* vertexStream = nullptr;
    bool recordsUsable = false;
};

// The terrain module's classes: the prototype classes the terrain calls
// make and read (their fields found by name, offsets from the object's
// start), the "TreeInstance" value (whether it is the engine's 40-byte
// record field for field), "Terrain" for the active terrain array, and three
// methods (the first looked up without a message).
struct TerrainScriptingClasses
{
    MonoClass* detailPrototype = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* terrain = nullptr;
    ScriptingMethod createTerrainGameObject;
    ScriptingMethod getTerrainDataInternal;
    ScriptingMethod getAlphamapResolutionInternal;
    MonoClass* treeInstance = nullptr;
    MonoClass* treePrototype = nullptr;
    bool treeInstanceUsable = false;
    // Offsets of the prototype classes' fields (-1 when missing).
    int32_t treePrefab = -1, treeBendFactor = -1;
    int32_t splatTexture = -1, splatNormalMap = -1, splatTileSize = -1, splatTileOffset = -1,
            splatSpecularMetallic = -1, splatSmoothness = -1;
    int32_t detailPrototypeObject = -1, detailPrototypeTexture = -1, detailHealthyColor = -1, detailDryColor = -1,
            detailMinWidth = -1, detailMaxWidth = -1, detailMinHeight = -1, detailMaxHeight = -1,
            detailNoiseSpread = -1, detailBendFactor = -1, detailRenderMode = -1, detailUsePrototypeMesh = -1;
    bool prototypesUsable = false;
};

const TerrainScriptingClasses& GetTerrainScriptingClasses();
const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses();
const AudioScriptingClasses& GetAudioScriptingClasses();
const CameraScriptingClasses& GetCameraScriptingClasses();
const SceneScriptingClasses& GetSceneScriptingClasses();
const VideoScriptingClasses& GetVideoScriptingClasses();
const PhysicsScriptingClasses& GetPhysicsScriptingClasses();
