#pragma once

// The module interface slots: one process-wide pointer per optional module
// interface, with a getter and a setter named after the module. A module
// installs its interface object while it is initialised and empties the slot
// at its clean-up; an empty slot (null, the default) means the module is
// absent, and every reader tests the slot and skips its work. The storage of
// every slot lives here, in the lowest library that reads one, so lower code
// never includes a module. Each interface class, with its virtual operations,
// belongs to its module (AnimationModuleInterface.h, VRModuleInterface.h,
// ClusterRendererModuleInterface.h so far).
//
// Threading: filled on the main thread during start-up and shut-down, read
// from the main thread without locks. Getters and setters are plain loads and
// stores. An installed object must outlive its installation.

class AnimationModuleInterface;
class AnimationNetworkSyncInterface;
class AudioModuleInterface;
class AuxiliaryModuleInterface;
class ClothModuleInterface;
class ClusterRendererModuleInterface;
class GIModuleInterface;
class IMGUIModuleInterface;
class OcclusionModuleInterface;
class ParticleSystemModuleInterface;
class Physics2DModuleInterface;
class PhysicsModuleInterface;
class PhysicsQueryModuleInterface;
class TerrainModuleInterface;
class TerrainPhysicsModuleInterface;
class TextRenderingModuleInterface;
class TransportModuleInterface;
class VehiclesModuleInterface;
class VideoModuleInterface;
class VRModuleInterface;

#define ORVEX_MODULE_SLOT(NAME, TYPE)                                                                                  \
    TYPE* Get##NAME();                                                                                                 \
    void Set##NAME(TYPE* moduleInterface);

ORVEX_MODULE_SLOT(AnimationModuleInterface, AnimationModuleInterface)
ORVEX_MODULE_SLOT(AnimationNetworkSyncInterface, AnimationNetworkSyncInterface)
ORVEX_MODULE_SLOT(AudioModuleInterface, AudioModuleInterface)
ORVEX_MODULE_SLOT(ClothModuleInterface, ClothModuleInterface)
ORVEX_MODULE_SLOT(ClusterRendererModuleInterface, ClusterRendererModuleInterface)
ORVEX_MODULE_SLOT(GIModuleInterface, GIModuleInterface)
ORVEX_MODULE_SLOT(IMGUIModuleInterface, IMGUIModuleInterface)
ORVEX_MODULE_SLOT(OcclusionModuleInterface, OcclusionModuleInterface)
ORVEX_MODULE_SLOT(ParticleSystemModuleInterface, ParticleSystemModuleInterface)
ORVEX_MODULE_SLOT(Physics2DModuleInterface, Physics2DModuleInterface)
ORVEX_MODULE_SLOT(PhysicsModuleInterface, PhysicsModuleInterface)
ORVEX_MODULE_SLOT(PhysicsQueryModuleInterface, PhysicsQueryModuleInterface)
ORVEX_MODULE_SLOT(TerrainModuleInterface, TerrainModuleInterface)
ORVEX_MODULE_SLOT(TerrainPhysicsModuleInterface, TerrainPhysicsModuleInterface)
ORVEX_MODULE_SLOT(TextRenderingModuleInterface, TextRenderingModuleInterface)
ORVEX_MODULE_SLOT(VehiclesModuleInterface, VehiclesModuleInterface)
ORVEX_MODULE_SLOT(VideoModuleInterface, VideoModuleInterface)
ORVEX_MODULE_SLOT(VRModuleInterface, VRModuleInterface)

#undef ORVEX_MODULE_SLOT

// No module of this player fills the auxiliary slot: its readers always find
// it empty.
AuxiliaryModuleInterface* GetAuxiliaryModuleInterface();
// The transport layer's global object; nothing in this player reads it.
void SetTransportModuleInterface(TransportModuleInterface* moduleInterface);

// The function skinned mesh rendering calls when the animation module set it
// (null otherwise).
typedef void (*SkinnedMeshAnimationFunction)();
SkinnedMeshAnimationFunction GetSkinnedMeshAnimationFunction();
void SetSkinnedMeshAnimationFunction(SkinnedMeshAnimationFunction function);
