#pragma once

// The realtime global illumination module as the renderers see it: told of
// a renderer's new emission colour (SetEmissive) when an animation writes
// the "_EmissionColor" of its property block, asked to project a skybox onto
// spherical harmonics (the render settings' environment update), and asked
// after a camera's render whether its debug view is on and to draw it. The
// module installs it in its slot (ModuleSlots.h); without it nothing is
// told, no projection is made and no debug view drawn.
//
// Scripts reach the realtime GI manager through the same object: its
// synchronous mode, emission colours, material updates, environment update
// and the reset of its runtime input textures; and the debug visualisation
// object (null while there is none) with its cycling through systems and
// renderers. An installed module is a manager that exists; the defaults are
// what a module without that part answers.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class CoreString;
class GIDebugVisualisationControl;
class Material;
class Object;
class SphericalHarmonicsL2;

class GIModuleInterface
{
public:
    virtual ~GIModuleInterface() {}
    // `renderer` (a Renderer, or null) emits `colour`; false when it has no
    // realtime system. An animation's write of "_EmissionColor" to a
    // realtime-lightmapped renderer's block arrives here too.
    virtual bool SetEmissive(Object* /*renderer*/, const ColorRGBAf& /*colour*/) { return false; }
    // Queues the materials of the renderer's system; false for a renderer
    // without one.
    virtual bool UpdateGIMaterialsForRenderer(int32_t /*rendererInstanceID*/) { return false; }
    // Loads the GI data of the scene mapping's systems and probe sets from
    // the folder and registers them; an empty folder re-syncs with what is
    // cached.
    virtual void LoadSceneGIData(const CoreString& /*folder*/) {}
    // The scene of the handle has loaded: its GI data folder is loaded.
    virtual void OnSceneLoaded(int32_t /*sceneHandle*/) {}
    // Queues the materials of every registered system.
    virtual void UpdateAllGIMaterials() {}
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

    // Each frame waits for the solve while on.
    virtual bool GetSynchronousMode() const { return false; }
    virtual void SetSynchronousMode(bool /*on*/) {}
    // Queues the materials of the terrain's system for the uv rectangle (x,
    // y, width, height); false for a terrain without one.
    virtual bool UpdateGIMaterialsForTerrain(int32_t /*terrainInstanceID*/, const Vector4f& /*uvBounds*/)
    {
        return false;
    }
    // The environment goes to the solver again at the next frame.
    virtual void MarkEnvironmentDirty() {}
    // Releases the systems' material buffers, then queues every system's
    // material initialisation again.
    virtual void ResetRuntimeInputTextures() {}
    // The debug visualisation object, null when there is none.
    virtual GIDebugVisualisationControl* GetGIDebugVisualisationControl() { return nullptr; }
};

// What scripts change on the debug visualisation: the texture type shown,
// timed cycling through the systems (on, paused), stepping by renderers or
// by systems, and dropping the texture shown.
class GIDebugVisualisationControl
{
public:
    virtual ~GIDebugVisualisationControl() {}
    virtual void SetCycleMode(bool on) = 0;
    virtual bool GetCycleMode() const = 0;
    virtual void SetCyclePaused(bool paused) = 0;
    virtual bool GetCyclePaused() const = 0;
    virtual int32_t GetTextureType() const = 0;
    virtual void SetTextureType(int32_t type) = 0;
    virtual void SelectByOffset(int32_t offset) = 0;
    virtual void SkipSystems(int32_t count) = 0;
    virtual void Reset() = 0;
};
