#include "Runtime/Renderers/RendererHooks.h"

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"

namespace
{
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
} // namespace

void InstallRendererHooks()
{
    SetSpriteRendererHooks(&kSpriteHooks);
    InstallCameraShaderHooks();
}

void UninstallRendererHooks()
{
    SetSpriteRendererHooks(nullptr);
    SetShaderCameraHooks(nullptr);
}
