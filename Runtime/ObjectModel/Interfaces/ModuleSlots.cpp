#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

#define ORVEX_MODULE_SLOT(NAME, TYPE)                                                                                  \
    namespace                                                                                                          \
    {                                                                                                                  \
    TYPE* s_##NAME = nullptr;                                                                                          \
    }                                                                                                                  \
    TYPE* Get##NAME()                                                                                                  \
    {                                                                                                                  \
        return s_##NAME;                                                                                               \
    }                                                                                                                  \
    void Set##NAME(TYPE* moduleInterface)                                                                              \
    {                                                                                                                  \
        s_##NAME = moduleInterface;                                                                                    \
    }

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

namespace
{
TransportModuleInterface* s_TransportModuleInterface = nullptr;
SkinnedMeshAnimationFunction s_SkinnedMeshAnimationFunction = nullptr;
} // namespace

AuxiliaryModuleInterface* GetAuxiliaryModuleInterface()
{
    return nullptr;
}

SkinnedMeshAnimationFunction GetSkinnedMeshAnimationFunction()
{
    return s_SkinnedMeshAnimationFunction;
}

void SetSkinnedMeshAnimationFunction(SkinnedMeshAnimationFunction function)
{
    s_SkinnedMeshAnimationFunction = function;
}

void SetTransportModuleInterface(TransportModuleInterface* moduleInterface)
{
    s_TransportModuleInterface = moduleInterface;
}
