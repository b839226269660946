#pragma once

// The one engine-wide keeper of the loaded custom render textures
// (CustomRenderTexture.h). Once per frame (player-loop order 83) it brings
// each texture's zone data, second buffer and dependencies up to date, then
// initializes the textures that need it and updates the others by drawing
// their update zones, each texture after the custom textures it samples.
// RebuildAll initializes (unless every frame anyway) and updates every texture
// once more; CreateCustomRenderTextureManager (Runtime/Lighting) registers it
// on the engine's rebuild list.
//
// Lists: all textures (registration order), init-once and update-once (for
// the next frame only; a texture may be queued for several updates),
// init-every-frame and update-every-frame, and the textures whose
// dependencies are still to be built. Textures leave every list in their
// clean-up; removal keeps the order of the others.
//
// Drawing binds the target with its face and slice, sets the zone arrays
// ("CustomRenderTextureCenters", "CustomRenderTextureSizesAndRotations",
// "CustomRenderTexturePrimitiveIDs"), "CustomRenderTextureParameters",
// "_CustomRenderTextureInfo" and the "_SelfTexture2D/3D/Cube" textures on the
// update material, binds a depth state without writes or test, and draws six
// vertices per zone without vertex buffers. A volume's slices outside its
// depth are never bound.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class CustomRenderTexture;
class Material;
class RenderTexture;
struct DeviceDepthState;

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

    // From the texture's awake: listed unless its update material's shader
    // is unsupported.
    void AddTexture(CustomRenderTexture& texture);
    // From its clean-up: out of every list, its dependencies and dependents
    // cleared.
    void RemoveTexture(CustomRenderTexture& texture);
    // Out of every list only (a texture destroyed without its clean-up).
    void ForgetTexture(CustomRenderTexture& texture);
    // From its consistency check: filed by its two modes.
    void RefreshTextureLists(CustomRenderTexture& texture);
    // `count` more updates at the next frame; nothing for an every-frame
    // texture.
    void QueueUpdate(CustomRenderTexture& texture, int32_t count);
    // The per-frame step; a second call in the same frame does nothing
    // unless forced.
    void FrameUpdate(bool force, int32_t frameCount, float deltaTime);
    // Every texture initialized (unless every frame anyway) and updated once
    // at the next frame, the shared resources made again.
    void RebuildAll();

    // Gives the material's three zone arrays 16 entries.
    static void PresizeMaterialArrays(Material& material);
    // Orders textures so that each comes after those of its dependency
    // closure that do not depend on it in turn; textures without
    // dependencies first.
    static void SortByDependencies(dynamic_array<CustomRenderTexture*>& list);

    const dynamic_array<CustomRenderTexture*>& GetAllTextures() const { return m_All; }
    const dynamic_array<CustomRenderTexture*>& GetInitOnceList() const { return m_InitOnce; }
    const dynamic_array<CustomRenderTexture*>& GetUpdateOnceList() const { return m_UpdateOnce; }
    const dynamic_array<CustomRenderTexture*>& GetInitEveryFrameList() const { return m_InitEveryFrame; }
    const dynamic_array<CustomRenderTexture*>& GetUpdateEveryFrameList() const { return m_UpdateEveryFrame; }
    Material* GetBlitMaterial() const;

private:
    void LoadSharedResources();
    void InitializeTextures(const dynamic_array<CustomRenderTexture*>& list);
    void UpdateTextures(dynamic_array<CustomRenderTexture*>& list, bool sort);
    void DrawInitialization(CustomRenderTexture& texture, int32_t slice);
    void DrawUpdateZones(CustomRenderTexture& texture, int32_t slice);
    void SetTextureValues(Material& material, CustomRenderTexture& texture, int32_t slice);

    dynamic_array<CustomRenderTexture*> m_All;
    dynamic_array<CustomRenderTexture*> m_InitOnce;
    dynamic_array<CustomRenderTexture*> m_InitEveryFrame;
    dynamic_array<CustomRenderTexture*> m_UpdateEveryFrame;
    dynamic_array<CustomRenderTexture*> m_UpdateOnce;
    dynamic_array<CustomRenderTexture*> m_PendingDependencies;
    int32_t m_BlitMaterial = 0;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_Initialized = false;
    bool m_SortEveryFrameList = false;
    int32_t m_LastFrame = -1;

    // Interned with the shared resources.
    struct PropertyNames
    {
        int32_t centers, sizesAndRotations, primitiveIDs, parameters, info, self2D, self3D, selfCube;
        int32_t color, mainTex;
    } m_Names = {};
};

// Null until made.
CustomRenderTextureManager* GetCustomRenderTextureManagerPointer();
// The instance's life: CreateCustomRenderTextureManager and
// DestroyCustomRenderTextureManager (Runtime/Lighting) call these.
void CreateCustomRenderTextureManagerInstance();
void DestroyCustomRenderTextureManagerInstance();
