#include "Runtime/ObjectModel/MessageParameterTypes.h"

#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

RuntimeTypeRecord MessageParameterTypes::Int;
RuntimeTypeRecord MessageParameterTypes::Bool;
RuntimeTypeRecord MessageParameterTypes::Float;
RuntimeTypeRecord MessageParameterTypes::Void;
RuntimeTypeRecord MessageParameterTypes::Polygon2D;
RuntimeTypeRecord MessageParameterTypes::Vector3f;
RuntimeTypeRecord MessageParameterTypes::AudioMixerLiveUpdateBool;
RuntimeTypeRecord MessageParameterTypes::AudioMixerLiveUpdateFloat;
RuntimeTypeRecord MessageParameterTypes::Collision;
RuntimeTypeRecord MessageParameterTypes::Collision2D;
RuntimeTypeRecord MessageParameterTypes::MonoObject;
RuntimeTypeRecord MessageParameterTypes::RootMotionData;

void RegisterMessageParameterTypes(TypeRegistry& registry)
{
    typedef MessageParameterTypes T;
    registry.RegisterPseudoType(kPersistentTypeIDInt, &T::Int, "int", "");
    registry.RegisterPseudoType(kPersistentTypeIDBool, &T::Bool, "bool", "");
    registry.RegisterPseudoType(kPersistentTypeIDFloat, &T::Float, "float", "");
    registry.RegisterPseudoType(kPersistentTypeIDVoid, &T::Void, "void", "");
    registry.RegisterPseudoType(kPersistentTypeIDPolygon2D, &T::Polygon2D, "Polygon2D", "");
    registry.RegisterPseudoType(kPersistentTypeIDVector3f, &T::Vector3f, "Vector3f", "");
    registry.RegisterPseudoType(kPersistentTypeIDAudioMixerLiveUpdateBool, &T::AudioMixerLiveUpdateBool,
                                "AudioMixerLiveUpdateBool", "");
    registry.RegisterPseudoType(kPersistentTypeIDAudioMixerLiveUpdateFloat, &T::AudioMixerLiveUpdateFloat,
                                "AudioMixerLiveUpdateFloat", "");
    registry.RegisterPseudoType(kPersistentTypeIDCollision, &T::Collision, "Collision", "");
    registry.RegisterPseudoType(kPersistentTypeIDCollision2D, &T::Collision2D, "Collision2D", "");
    registry.RegisterPseudoType(kPersistentTypeIDMonoObject, &T::MonoObject, "MonoObject", "");
    registry.RegisterPseudoType(kPersistentTypeIDRootMotionData, &T::RootMotionData, "RootMotionData", "");
}

namespace
{
// Before every class registration.
StaticTypeRegistration s_MessageParameterTypesRegistration(RegisterMessageParameterTypes, -1);
} // namespace
