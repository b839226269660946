#pragma once

// The realtime global illumination module as the renderers see it: told of
// a renderer's new emission colour when an animation writes the
// "_EmissionColor" of its property block, asked to project a skybox onto
// spherical harmonics (the render settings' environment update), and asked
// after a camera's render whether its debug view is on and to draw it. The
// module installs it in its slot (ModuleSlots.h); without it nothing is
// told, no projection is made and no debug view drawn.
//
// Threading: main thread.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Material;
class Object;
class SphericalHarmonicsL2;

class GIModuleInterface
{
public:
    virtual ~GIModuleInterface() {}
    // `renderer` has a realtime lightmap; `emission` is its block's value.
    virtual void UpdateDynamicEmission(Object& renderer, const ColorRGBAf& emission) = 0;
    // The skybox rendered into faces of `faceSize` texels and projected into
    // `probe`; false when the module cannot (the probe is then unused).
    virtual bool ProjectSkyboxToSphericalHarmonics(Material&, int32_t /*faceSize*/, SphericalHarmonicsL2& /*probe*/)
    {
        return false;
    }
    // Whether the realtime lighting debug view is shown.
    virtual bool HasGIDebugVisualisation() const { return false; }
    // Draws the debug view over `camera`'s render (a Camera).
    virtual void GetGIDebugVisualisation(Object& /*camera*/) {}
};
