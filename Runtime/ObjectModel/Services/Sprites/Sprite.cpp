#include "Runtime/ObjectModel/Services/Sprites/Sprite.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

ORVEX_IMPLEMENT_CLASS(Sprite, 213)
