#pragma once

// Texture conversion on the device: the source is rendered into a pooled
// temporary render texture of the destination's format (a 2D source with
// the default blit, a cube map's faces with the material of
// "Hidden/ConvertTexture", face by face through the global "_faceIndex"),
// its mips generated when the destination has mips, then copied into the
// destination. Each refusal logs one error and returns false; the
// temporary goes back to the pool on every path.
//
// Threading: main thread.

#include <cstdint>

class RenderTexture;
class Texture;

// The whole texture; both must have the same dimension.
bool ConvertTexture(Texture* source, Texture* destination);
// One element of the source into one element of the destination.
bool ConvertTextureSlice(Texture* source, int32_t srcElement, Texture* destination, int32_t dstElement);
// The filled temporary (the caller returns it to the pool), or null after
// the error.
RenderTexture* ConvertTextureToTemporary(int32_t dstElement, Texture* destination, Texture* source,
                                         int32_t srcElement);
