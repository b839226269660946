#pragma once

// The realtime global illumination module as the renderers see it: told of
// a renderer's new emission colour when an animation writes the
// "_EmissionColor" of its property block. The module installs it in its
// slot (ModuleSlots.h); without it nothing is told.
//
// Threading: main thread.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Object;

class GIModuleInterface
{
public:
    virtual ~GIModuleInterface() {}
    // `renderer` has a realtime lightmap; `emission` is its block's value.
    virtual void UpdateDynamicEmission(Object& renderer, const ColorRGBAf& emission) = 0;
};
