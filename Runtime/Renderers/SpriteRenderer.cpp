#include "Runtime/Renderers/SpriteRenderer.h"

ORVEX_IMPLEMENT_CLASS(SpriteRenderer, 212)
