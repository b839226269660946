#pragma once

// The animation module's object in the object model's animation slot, at its
// least: classes register the bindings they make for their own animated
// properties (blend-shape weights, renderer materials, the behaviour's
// enabled flag, lights, rect transforms, line widths, ...) through it, and it
// hands them to the generic binding cache (GenericBindingCache.h) as the
// cache's custom binders, the binding kind being the custom type. The cache
// is the one registry: a binding for a kind already taken is refused there
// with an error naming both classes.
//
// Threading: main thread. The cache keeps the bindings by pointer; their
// classes own them and unregister them before they free them.

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"

class GenericAnimationBindingRegistry : public AnimationModuleInterface
{
public:
    void RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind, AnimationBinding* binding) override;
    void UnregisterGenericBinding(AnimationBinding* binding) override;
    // The skinned meshes' view of the Animators (AnimatorSkinning.cpp).
    bool GetSkeletonBoneIndices(Object& animator, const uint32_t* boneIDs, int32_t count, uint16_t* nodes) override;
    JobFence* GetAnimatorJobFence(Object& animator) override;

    struct Match
    {
        int32_t bindingKind = 0;
        const AnimationBinding* binding = nullptr;
        uint32_t attribute = 0;
    };
    // The binding of a float curve's attribute on an object of `type`; false
    // when no registered binding of the class or its bases accepts it.
    bool FindFloatBinding(const RuntimeTypeRecord& type, const char* attribute, Match& match) const;
};

GenericAnimationBindingRegistry& GetGenericAnimationBindingRegistry();
// Puts the registry in the animation slot with every class binding made so
// far, and has the cache drop its script tables at every script reload; the
// uninstall empties the slot and the cache.
void InstallGenericAnimationBindings();
void UninstallGenericAnimationBindings();
