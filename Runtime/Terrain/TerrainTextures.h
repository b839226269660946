#pragma once

// The textures the terrain data generates itself (the base map and its
// companion, later the detail atlas): made registered on the main thread,
// or unregistered on the loading thread and registered when finished there
// (SplatBaseMap.cpp holds these helpers).

#include <cstdint>

class Texture2D;

// The awake mode of a texture made from code (uploads).
constexpr int32_t kTextureMadeFromCodeAwakeMode = 4;

// A reset Texture2D, registered or without an instance id.
Texture2D* CreateGeneratedTexture(bool registered);
// An instance id when it has none, hide flags 61, clamp wrap mode.
void FinishGeneratedTexture(Texture2D& texture);
// Destroys a texture that never got an instance id (nobody else can find
// it); the pointer is cleared either way.
void DestroyUnregisteredTexture(Texture2D*& texture);
