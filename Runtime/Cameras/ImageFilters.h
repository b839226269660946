#pragma once

// A camera's image effects: script behaviours on the camera's game object
// that take the image rendered so far and write their result into a
// destination ("OnRenderImage"), one after another. Each camera's render loop
// keeps two lists (RenderLoop::GetImageFilters): the opaque-only effects,
// run inside the render loop before the transparent objects, and the normal
// ones, run after the camera has rendered. Both are ordered by the position
// of the effect's behaviour among its game object's components. The
// scripting runtime adds an entry when such a behaviour is enabled and
// removes it when it is disabled (InstallImageFilterScriptHooks fills its
// ScriptRenderHooks).
//
// A chain hands each effect a temporary from the pool as its destination
// and returns the previous one to the pool once the next effect has read it;
// the last effect writes the chain's destination. An HDR source keeps HDR
// temporaries until an effect that turns the image into low dynamic range
// ("ImageEffectTransformsToLDR"); from its output on they are LDR.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptRenderHooks.h"

class Camera;
class Object;
class RenderTexture;
class ShadingContext;

struct ImageFilterEntry
{
    Object* target = nullptr;
    ScriptImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    bool opaque = false;

    // The same effect: same target and callback.
    bool SameEffect(const ImageFilterEntry& other) const
    {
        return target == other.target && callback == other.callback;
    }
};

typedef dynamic_array<ImageFilterEntry> ImageFilterList;

class ImageFilters
{
public:
    // Drops any equal entry from both lists, then inserts the entry into its
    // list right after the last entry whose component index is not greater
    // than its own (at the front when there is none).
    void AddImageFilter(const ImageFilterEntry& entry);
    // Drops every equal entry from both lists.
    void RemoveImageFilter(const ImageFilterEntry& entry);

    const ImageFilterList& GetOpaqueFilters() const { return m_Opaque; }
    const ImageFilterList& GetNormalFilters() const { return m_Normal; }
    bool HasAnyFilters() const { return !m_Opaque.empty() || !m_Normal.empty(); }

    // The chains of one list for the render manager's current camera stack
    // (`camera` is the camera rendering; without a stack it renders alone,
    // from its active texture into its target texture). The result is the
    // texture the camera goes on with (null: the back buffer); the caller
    // makes it the camera's active texture.
    RenderTexture* RenderOpaqueEffects(Camera& camera);
    RenderTexture* RenderFinalEffects(Camera& camera);

    // Runs `effects` from `source` into `destination` (null: the back
    // buffer). Nothing runs on a device without image effects.
    static void RunChain(ShadingContext* globalProperties, RenderTexture* source, RenderTexture* destination,
                         const ImageFilterList& effects);

private:
    ImageFilterList m_Opaque{kMemRenderer};
    ImageFilterList m_Normal{kMemRenderer};
};

// The render-texture formats that hold floating-point colour (HDR).
bool IsFloatRenderTextureFormat(int32_t format);

// The camera of the game object adds or removes the entry (its render
// loop's lists); false when the game object has no camera.
bool AddCameraImageFilter(GameObject& gameObject, const ImageFilterEntry& entry);
void RemoveCameraImageFilter(GameObject& gameObject, const ImageFilterEntry& entry);

// Fills ScriptRenderHooks::addImageFilter and removeImageFilter
// (get-modify-set); uninstalling clears them.
void InstallImageFilterScriptHooks();
void UninstallImageFilterScriptHooks();
