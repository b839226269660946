#include "Runtime/Meshes/Sprite.h"

ORVEX_IMPLEMENT_CLASS(Sprite, 213)
