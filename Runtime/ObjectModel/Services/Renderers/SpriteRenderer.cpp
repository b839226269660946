#include "Runtime/ObjectModel/Services/Renderers/SpriteRenderer.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

ORVEX_IMPLEMENT_CLASS(SpriteRenderer, 212)
