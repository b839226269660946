#pragma once

// The module interface slots: one process-wide pointer per optional module
// interface, with a getter and a setter named after the module. A module
// installs its interface object while it is initialised and empties the slot
// at its clean-up; an empty slot (null, the default) means the module is
// absent, and every reader tests the slot and skips its work. The storage of
// every slot lives here, in the lowest library that reads one, so lower code
// never includes a module. Each interface class, with its virtual operations,
// belongs to its module (AnimationModuleInterface.h, VRModuleInterface.h,
// ClusterRendererModuleInterface.h, VideoModuleInterface.h,
// PhysicsModuleInterface.h, Physics2DModuleInterface.h, GIOutputListener.h,
// TransportModuleInterface.h so far; the transport's global object fills
// its slot, which nothing in this player reads).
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
class GIOutputListener;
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

// X(name) for every slot with a getter and a setter.
#define ORVEX_MODULE_SLOTS(X) \
    X(AnimationModuleInterface) \
    X(AnimationNetworkSyncInterface) \
    X(AudioModuleInterface) \
    X(ClothModuleInterface) \
    X(ClusterRendererModuleInterface) \
    X(GIModuleInterface) \
    X(GIOutputListener) \
    X(IMGUIModuleInterface) \
    X(OcclusionModuleInterface) \
    X(ParticleSystemModuleInterface) \
    X(Physics2DModuleInterface) \
    X(PhysicsModuleInterface) \
    X(PhysicsQueryModuleInterface) \
    X(TerrainModuleInterface) \
    X(TerrainPhysicsModuleInterface) \
    X(TextRenderingModuleInterface) \
    X(TransportModuleInterface) \
    X(VehiclesModuleInterface) \
    X(VideoModuleInterface) \
    X(VRModuleInterface)

#define ORVEX_DECLARE_MODULE_SLOT(NAME)                                                                                \
    NAME* Get##NAME();                                                                                                 \
    void Set##NAME(NAME* moduleInterface);
ORVEX_MODULE_SLOTS(ORVEX_DECLARE_MODULE_SLOT)
#undef ORVEX_DECLARE_MODULE_SLOT

// No module of this player fills the auxiliary slot: its readers always find
// it empty.
AuxiliaryModuleInterface* GetAuxiliaryModuleInterface();

// The job skinned mesh rendering schedules for a renderer whose bones come
// from an Animator's skeleton: it fills the renderer's bone matrices from the
// Animator's animated pose (the job data: Runtime/Renderers/
// SkinnedMeshAnimatorJob.h). Set by the animation module (null otherwise).
struct SkinnedMeshAnimatorJobData;
typedef void (*SkinnedMeshAnimationFunction)(SkinnedMeshAnimatorJobData* data);
SkinnedMeshAnimationFunction GetSkinnedMeshAnimationFunction();
void SetSkinnedMeshAnimationFunction(SkinnedMeshAnimationFunction function);
