#pragma once

// The realtime GI debug view's state: the renderer and GI system selected,
// the texture type shown, the texture built for them (rebuilt only when the
// type, the system or the manager's counter of that type changed), and the
// timed cycling through the scene mapping's renderers that scripts start,
// pause and stop. One object exists from start-up to shutdown (the start-up
// table's "GI" entry); the camera's post-render call reaches
// UpdateDebugVisualisation through the GI manager after every render.
//
// Texture types handled here: albedo (1) and emission (2) inputs, the
// irradiance (3) and directionality (4) outputs read from the system's
// region of its atlas, and the lit input points (7), one texel each.
// Selection offsets and counts from scripts may be any int: they are taken
// modulo the debug list. Texels are read only inside the atlas textures and
// the kit's buffers, whose regions the scene data checked.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"

class EnlightenRuntimeManager;
class Object;
class Texture2D;

// One renderer of the scene mapping and its system's input-system GUID.
struct GIDebugSystemEntry
{
    Object* renderer = nullptr;
    Hash128 systemGuid;
};
typedef dynamic_array<GIDebugSystemEntry> GIDebugSystemList;

// A lit input point of a system: where it is and the light it receives.
struct GILitInputPoint
{
    Vector3f position;
    Vector3f normal;
    ColorRGBAf color;
};

class GIDebugVisualisation : public GIDebugVisualisationControl
{
public:
    ~GIDebugVisualisation() override;

    void SetCycleMode(bool on) override;
    bool GetCycleMode() const override { return m_CycleMode; }
    void SetCyclePaused(bool paused) override { m_CyclePaused = paused; }
    bool GetCyclePaused() const override { return m_CyclePaused; }
    int32_t GetTextureType() const override { return m_TextureType; }
    void SetTextureType(int32_t type) override { m_TextureType = type; }
    void SelectByOffset(int32_t offset) override;
    void SkipSystems(int32_t count) override;
    // ResetGIDebugVisualisation.
    void Reset() override;

    // Every mapping entry in order, a chunked terrain once (its first
    // chunk's entry).
    static void BuildDebugSystemList(GIDebugSystemList& out);
    // Steps the cycle, then draws the selected renderer's texture; nothing
    // without the manager or a selected renderer.
    void UpdateDebugVisualisation(EnlightenRuntimeManager* manager);
    void RefreshDebugTexture(EnlightenRuntimeManager& manager);

    int32_t m_SelectedRenderer = 0;
    int32_t m_TextureType = 3;
    Hash128 m_SelectedSystem;
    Hash128 m_ContentHash;
    Texture2D* m_DebugTexture = nullptr;
    int32_t m_DrawFilterMode = 0;
    bool m_CycleMode = false;
    bool m_CyclePaused = false;
    int32_t m_SelectedIndex = 0;
    float m_CyclePeriod = 2.0f;
    double m_NextCycleTime = 0.0;

private:
    void DestroyDebugTexture();
    // The debug texture's id: a texture the object world destroyed (at
    // shutdown) is neither drawn nor destroyed twice.
    int32_t m_DebugTextureID = 0;
};

// The start-up object, or null before start-up and after shutdown.
GIDebugVisualisation* GetGIDebugVisualisation();
bool HasGIDebugVisualisation();
// Content hash 0, the debug texture destroyed (built again by the next
// update).
void ResetGIDebugVisualisation(GIDebugVisualisation& debug);
// The start-up table's pair (also for tests).
void CreateGIDebugVisualisation();
void DestroyGIDebugVisualisation();

// The cycle's clock in seconds; null (the default) is the time manager's
// real time since start-up.
typedef double (*GIDebugClock)();
void SetGIDebugClock(GIDebugClock clock);

// The size of the system's texture of the type; false when the system has
// none.
bool GetSystemTextureSize(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type, int32_t& width,
                          int32_t& height);
// `count` 32-bit texels of the albedo (1), emission (2) or lit input points
// (7); false for other types or when the system lacks them.
bool GetSystemTexels(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type, ColorRGBA32* out,
                     int32_t count);
// A filled texture of the system and type, or null.
Texture2D* BuildDebugTexture(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type);
// The irradiance in float texels (RGB9e5 output); other types only get the
// empty texture.
Texture2D* BuildDebugTextureFloat(EnlightenRuntimeManager& manager, const Hash128& systemGuid, int32_t type);
// The input points of the system's input workspace, -1 for a system the
// cache lacks.
int32_t GetInputPointCount(EnlightenRuntimeManager& manager, const Hash128& systemGuid);
// The points lit by the kit's latest solve; false without the system, the
// kit or its lighting.
bool GetLitInputPoints(EnlightenRuntimeManager& manager, const Hash128& systemGuid,
                       dynamic_array<GILitInputPoint>& out);
