#pragma once

// The material of the built-in shader "Hidden/VideoDecode", made once for
// the process, with its conversion passes resolved by name on first use
// (a missing pass is -1 and logs one error line) and the composite pass.
//
// Threading: main thread.

#include <cstdint>

class Material;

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
