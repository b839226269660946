#include "Runtime/Meshes/Sprite.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_SpriteType;

Object* CreateSprite(MemoryLabel label, ObjectCreationMode mode)
{
    return ORVEX_NEW(Sprite, label, label, mode);
}

void RegisterSprite(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_SpriteType, &NamedObject::GetTypeStatic(), "Sprite", 213,
                                 static_cast<int32_t>(sizeof(Sprite)), CreateSprite);
}

StaticTypeRegistration s_SpriteRegistration(RegisterSprite);
} // namespace

const RuntimeTypeRecord& Sprite::GetTypeStatic()
{
    return s_SpriteType;
}
