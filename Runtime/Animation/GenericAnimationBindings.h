#pragma once

// The door of the bindings classes make for their own animated properties
// (blend-shape weights, renderer materials, the behaviour's enabled flag,
// lights, rect transforms, line widths, ...): the animation module's object
// (AnimationModule.cpp) passes them here, and they become the generic
// binding cache's custom binders (GenericBindingCache.h), the binding kind
// being the custom type. The cache is the one registry: a binding for a kind
// already taken is refused there with an error naming both classes.
//
// Threading: main thread. The cache keeps the bindings by pointer; their
// classes own them and unregister them before they free them.

#include <cstdint>

class AnimationBinding;
struct RuntimeTypeRecord;

class GenericAnimationBindingRegistry
{
public:
    void RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind, AnimationBinding* binding);
    void UnregisterGenericBinding(AnimationBinding* binding);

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
// Hands the cache every class binding made so far, and has it drop its
// script tables at every script reload; the uninstall empties the cache.
void InstallGenericAnimationBindings();
void UninstallGenericAnimationBindings();
