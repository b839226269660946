#include "Runtime/Renderers/SpriteRenderer.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_SpriteRendererType;

Object* CreateSpriteRenderer(MemoryLabel label, ObjectCreationMode mode)
{
    return ORVEX_NEW(SpriteRenderer, label, label, mode);
}

void RegisterSpriteRenderer(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_SpriteRendererType, &Component::GetTypeStatic(), "SpriteRenderer", 212,
                                 static_cast<int32_t>(sizeof(SpriteRenderer)), CreateSpriteRenderer);
}

StaticTypeRegistration s_SpriteRendererRegistration(RegisterSpriteRenderer);
} // namespace

const RuntimeTypeRecord& SpriteRenderer::GetTypeStatic()
{
    return s_SpriteRendererType;
}
