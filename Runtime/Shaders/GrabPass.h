#pragma once

// Grab passes: a pass that draws nothing but copies what has been rendered
// so far into a temporary render texture, bound for later passes as a
// global texture. An unnamed grab ("_GrabTexture") copies at every
// application, and the previous unnamed texture goes back to the pool; a
// named grab copies once per camera, and later grabs of that name in the
// same camera bind the first copy. GrabPass::ReleaseAll returns every grab
// texture to the pool after each camera; GrabPass::Reset forgets them once
// the pool has destroyed them (player shut-down).
//
// Draws recorded for graphics jobs prepare their grabs first
// (GrabPass::Prepare into the recording context's GrabPassTextureMap) and
// copy when the recorded pass is applied (GrabPass::ApplyPrepared).
//
// The camera comes from ShaderCameraHooks (none: immediate grabs do
// nothing); textures from the temporary pool (RenderBufferManager).
//
// Threading: immediate grabs, preparation, release and reset on the main
// thread, which owns the grab state; ApplyPrepared touches only its map's
// record and the given shading context.

#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Camera;
class RenderTexture;
class ShaderPass;
class ShadingContext;

enum GrabPassTextureFlags : uint8_t
{
    kGrabPassUnnamed = 1,
    kGrabPassGrabbed = 2,
};

// One prepared grab: its sheet holds the texture property under the grab
// name.
struct GrabPassTexture : ShaderPropertySheet
{
    explicit GrabPassTexture(MemoryLabel label) : ShaderPropertySheet(label) {}

    TextureID texture = 0;
    RenderSurfaceHandle surface = nullptr;
    int32_t rectangle[4] = {0, 0, 0, 0};
    uint8_t flags = 0;
};

// The prepared grabs of one recording context, by grab name; destroying the
// map destroys its records.
class GrabPassTextureMap
{
public:
    explicit GrabPassTextureMap(MemoryLabel label = kMemShader) : m_Label(label) {}
    ~GrabPassTextureMap();
    GrabPassTextureMap(const GrabPassTextureMap&) = delete;
    GrabPassTextureMap& operator=(const GrabPassTextureMap&) = delete;

    GrabPassTexture* Find(int32_t name) const;
    // Takes ownership (a previous record of the name is destroyed).
    void Set(int32_t name, GrabPassTexture* record);
    MemoryLabel GetLabel() const { return m_Label; }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_Records.size()); }

private:
    MemoryLabel m_Label;
    std::map<int32_t, GrabPassTexture*> m_Records;
};

namespace GrabPass
{
// The id of "_GrabTexture".
int32_t GetGrabTextureName();
// The grab texture for `name` (-1: the unnamed one); null when the pool has
// none. `already` tells a named grab that was made earlier in this camera.
RenderTexture* Grab(const Camera& camera, int32_t name, bool unnamed, bool copyNow, bool& already);
void ApplyImmediate(int32_t name, ShadingContext& context);
bool Prepare(GrabPassTextureMap& map, const ShaderPass& pass, const Camera& camera);
void ApplyPrepared(int32_t name, ShadingContext& context, GrabPassTextureMap& map);
void ReleaseAll();
void Reset();
// The unnamed texture and the named ones held now (tests).
RenderTexture* GetUnnamedTexture();
uint32_t GetNamedCount();
} // namespace GrabPass
