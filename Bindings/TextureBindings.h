#pragma once

// What the texture classes' internal calls share: the readable check that
// every pixel call makes after the null check (an OrvexException naming the
// texture when scripts may not touch its pixels), the dimension body that
// OrvexEngine.Texture and OrvexEngine.RenderTexture both register, and the
// mip count and current format bodies that Texture2D and Cubemap share.
//
// Threading: main thread (the managed caller's); nothing here owns data.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"

class Texture;

namespace Bindings
{
// True when scripts may read the texture's pixels; otherwise raises
// OrvexException with the readable text and answers false.
bool CheckTextureReadable(const Texture& texture);

// Texture → int: the texture's dimension (NullReferenceException for none).
int32_t Texture_Internal_GetDimension(MonoObject* self);
// Texture2D (or Cubemap) → int: its mip count, and its current format (the
// pixel data's, else the stored one, an unset stored format read as 5).
int32_t Texture2D_get_mipmapCount(MonoObject* self);
int32_t Texture2D_get_format(MonoObject* self);
} // namespace Bindings
