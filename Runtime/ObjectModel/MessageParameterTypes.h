#pragma once

// The non-object types that messages name as their parameter type. They are
// registered as pseudo classes (no base, no factory, size 0), so each is a
// root of its own and is numbered after the Object tree.

#include "Runtime/ObjectModel/RuntimeTypeRecord.h"

class TypeRegistry;

enum : int32_t
{
    kPersistentTypeIDInt = 100000,
    kPersistentTypeIDBool = 100001,
    kPersistentTypeIDFloat = 100002,
    kPersistentTypeIDMonoObject = 100003,
    kPersistentTypeIDCollision = 100004,
    kPersistentTypeIDVector3f = 100005,
    kPersistentTypeIDRootMotionData = 100006,
    kPersistentTypeIDCollision2D = 100007,
    kPersistentTypeIDAudioMixerLiveUpdateFloat = 100008,
    kPersistentTypeIDAudioMixerLiveUpdateBool = 100009,
    kPersistentTypeIDPolygon2D = 100010,
    kPersistentTypeIDVoid = 100011,
};

// The static records of the message parameter types.
struct MessageParameterTypes
{
    static RuntimeTypeRecord Int;
    static RuntimeTypeRecord Bool;
    static RuntimeTypeRecord Float;
    static RuntimeTypeRecord Void;
    static RuntimeTypeRecord Polygon2D;
    static RuntimeTypeRecord Vector3f;
    static RuntimeTypeRecord AudioMixerLiveUpdateBool;
    static RuntimeTypeRecord AudioMixerLiveUpdateFloat;
    static RuntimeTypeRecord Collision;
    static RuntimeTypeRecord Collision2D;
    static RuntimeTypeRecord MonoObject;
    static RuntimeTypeRecord RootMotionData;
};

// Registers the twelve types; RegisterCoreClasses runs it before any class.
void RegisterMessageParameterTypes(TypeRegistry& registry);
