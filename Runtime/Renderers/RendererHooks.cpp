/*
 * Connects the renderers to lower layers that reach them only through registered function pointers
 * and hook tables. A sprite query or a mesh change arrives with a game object, is resolved to its
 * renderer component by type, and is answered from that component or passed on to it. Installing
 * and uninstalling cover the same set of registrations, so an addition to one needs its
 * counterpart in the other.
 */
#include "Runtime/Renderers/RendererHooks.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/SpriteRenderNodes.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"

namespace
{
// The return value tells whether a sprite renderer exists, not whether it has a sprite: a renderer
// whose sprite resolves to null still gives true, with `out` reset to its defaults. On false `out`
// is left untouched.
bool QuerySprite(GameObject& gameObject, GameObjectSpriteInfo& out)
{
    Component* renderer = gameObject.QueryComponentByType(SpriteRenderer::GetTypeStatic());
    if (renderer == nullptr)
        return false;
    Sprite* sprite = static_cast<SpriteRenderer*>(renderer)->GetSprite().Resolve();
    out = GameObjectSpriteInfo();
    if (sprite != nullptr)
    {
        out.hasSprite = true;
        out.rect = sprite->GetRect();
        out.pixelsToUnits = sprite->GetPixelsToUnits();
        out.bounds = sprite->GetBounds();
    }
    return true;
}

const SpriteRendererHooks kSpriteHooks = {&QuerySprite};

// The game object's first MeshRenderer (or derived) takes the filter's mesh.
void SetRendererMesh(GameObject& gameObject, int32_t meshInstanceID)
{
    Component* renderer = gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic());
    if (renderer == nullptr)
        return;
    MeshRenderer& meshRenderer = *static_cast<MeshRenderer*>(renderer);
    // An unchanged mesh ID skips SetMesh, so repeating the same assignment does no work in the
    // renderer.
    if (meshRenderer.GetMeshInstanceID() != meshInstanceID)
        meshRenderer.SetMesh(meshInstanceID);
}

const MeshHooks kMeshHooks = {&SetRendererMesh};
} // namespace

void InstallRendererHooks()
{
    // The setters receive addresses of file-level constants, which stay valid until the hooks are
    // cleared.
    SetSpriteRendererHooks(&kSpriteHooks);
    SetMeshHooks(&kMeshHooks);
    InstallCameraShaderHooks();
    RegisterSpriteRendererNodeType();
    SetLODBillboardBoundsQuery(&QueryBillboardLODBounds);
    InstallRenderManagerScriptHooks();
    InstallImageFilterScriptHooks();
}

void UninstallRendererHooks()
{
    SetSpriteRendererHooks(nullptr);
    SetMeshHooks(nullptr);
    // The camera hooks have no uninstall function of their own here; passing null to their setter
    // undoes InstallCameraShaderHooks.
    SetShaderCameraHooks(nullptr);
    UnregisterRendererType(kSpriteRendererType);
    SetLODBillboardBoundsQuery(nullptr);
    UninstallRenderManagerScriptHooks();
    UninstallImageFilterScriptHooks();
}
