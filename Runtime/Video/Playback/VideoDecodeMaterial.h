#pragma once

// The material of the built-in shader "Hidden/VideoDecode", made once for
// the process, with its conversion passes resolved by name on first use
// (a missing pass is -1 and logs one error line) and the composite pass;
// the blits of the planes through a conversion pass and the composite quad.
//
// The shader is data of the built-in resources. Its conversion passes read
// the 8-bit planes as the WebM back end fills them (the top row of the
// picture first) and sample them as they are: the target comes out as the
// CPU conversion's RGBA frame (whose rows the decoder flips) does when the
// blit copies it; the "Flip_" passes read an RGBA texture in the planes' row
// order. Colour is the CPU
// conversion's integer formula; with alpha, the Y plane's left half is the
// luma and its right half the alpha, and the chroma planes hold the colour's
// chroma in their left half. "YCbCrA_TO_RGBAFull" (WebM) and "YCbCrA_TO_RGBA"
// (layouts 0 and 1, which have no back end here) run the same program.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

class Material;
class RenderTexture;
class Texture;

// The conversion passes, by index.
enum VideoDecodePass : int32_t
{
    kVideoDecodeYCbCrToRGB1 = 0,
    kVideoDecodeYCbCrAToRGBAFull = 1,
    kVideoDecodeYCbCrAToRGBA = 2,
    kVideoDecodeFlipRGBAToRGBA = 3,
    kVideoDecodeFlipRGBASplitToRGBA = 4,
    kVideoDecodeFlipSemiPlanarYCbCrToRGB1 = 5,
    kVideoDecodeFlipSemiPlanarYCbCrAToRGBA = 6,
    kVideoDecodePassCount = 7,
};

extern const char* const kVideoDecodeShaderName;
const char* GetVideoDecodePassName(int32_t pass);

// Null, with the error lines logged once, when the shader or its program
// is missing.
Material* GetVideoDecodeMaterial();
// The pass's index in the material; -1 for a missing pass, a pass outside
// the table or no material.
int32_t GetVideoDecodePass(int32_t pass);
int32_t GetVideoCompositePass();
// Forgets the material and the pass table (tests, and the shader's reload).
void ResetVideoDecodeMaterial();

// The conversion pass (VideoDecodePass) for separate or interleaved planes,
// with or without alpha, of a pixel layout.
int32_t ChooseVideoDecodePass(bool separatePlanes, bool alpha, int32_t pixelFormat);

// Passes 0 to 2 set "_ThirdTex" to `cr`; every pass sets "_SecondTex" to
// `second`; then BlitVideoPass with the Y texture as the source.
void BlitVideoPlanes(int32_t pass, Texture* y, Texture* second, Texture* cr, RenderTexture* target);
// "_AlphaParam" 1 and the source ("_MainTex") blitted into the target (null:
// the back buffer) through the conversion pass; nothing for a missing pass.
void BlitVideoPass(int32_t pass, Texture* source, RenderTexture* target, const Vector2f& scale = Vector2f(1.0f, 1.0f),
                   const Vector2f& offset = Vector2f(0.0f, 0.0f));
// One quad of `texture` at `alpha` opacity through the composite pass on the
// current target: corners (left, bottom), (left, top), (right, top),
// (right, bottom) at `depth` with the matching texture coordinates.
void DrawVideoComposite(Texture* texture, float left, float bottom, float right, float top, float depth,
                        float textureLeft, float textureBottom, float textureRight, float textureTop, float alpha);
