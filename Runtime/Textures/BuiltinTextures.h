#pragma once

// The textures that exist without any asset, generated once after the device
// exists: white, black, grey and red defaults, a flat normal map, the
// grayscale ramp, the light attenuation, specular (N.H x roughness) and halo
// lookups, random rotations for shadow filtering, the level-of-detail dither
// masks (a 4 x 64 image of sixteen 4 x 4 slices, and the same bytes as a
// 4 x 4 x 16 volume on devices with 3D textures), a black cube map, and one
// grey default per texture dimension.
//
// They are kept in a table of 15 slots (0 and 1 belong to the splash screen)
// and become the values of the device's built-in texture parameters
// ("white", "bump", "_DitherMaskLOD" ...) and the default texture values and
// environments of each dimension (lookups that find no texture answer
// those). The 2D textures carry hide flags 125, the rest 61: none is saved.
//
// The 2D-array and cube-map-array defaults exist only on devices with those
// textures; the black cube and the cube default always do.
//
// Threading: main thread, after the device was made.
//
// Where the pieces live (built-in textures):
// Runtime/Textures/BuiltinTextures.h, made on the graphics-initialized
// callbacks the Texture2D class registers; the cube maps and arrays are made
// there directly, the arrays only on devices that have them. Checked from
// outside by tests/Runtime/Textures/builtin_textures_check.py (Pillow, golden
// hash).

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/Textures/TextureFormat.h"

class Texture;
class Texture2D;

enum : int32_t
{
    kBuiltinTextureSlotCount = 15,
    kBuiltinSlotNHxRoughness = 2,
    kBuiltinSlotGrayscaleRamp = 3,
    kBuiltinSlotGrey = 4,
    kBuiltinSlotRed = 5,
    kBuiltinSlotNormalMap = 6,
    kBuiltinSlotRandomRotation = 7,
    kBuiltinSlotWhite = 8,
    kBuiltinSlotBlack = 9,
    kBuiltinSlotBlackCube = 10,
    kBuiltinSlotAttenuation = 11,
    kBuiltinSlotHalo = 12,
    kBuiltinSlotDitherMask2D = 13,
    kBuiltinSlotDitherMask3D = 14,
    kBuiltinHideFlags2D = 125,
    kBuiltinHideFlagsOther = 61,
};

// One pixel of a generated 2D texture: (pixel address, x, y, width, height).
typedef void (*BuiltinPixelFunction)(uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);

// Creates everything once; later calls do nothing.
void CreateBuiltinTextures();
// Destroys the generated textures and forgets them (tests); the next
// CreateBuiltinTextures makes them again.
void DestroyBuiltinTextures();
// The Texture2D class's start and end: creation is registered on the
// graphics-initialized callbacks; at the end the tables are forgotten (the
// objects go with every other object).
void RegisterBuiltinTexturesAtGraphicsStart();
void ForgetBuiltinTextures();

Texture* GetBuiltinTexture(int32_t slot);
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture* GetBlackCubeTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// The grey default of a dimension (0..6; 1 answers the 2D one); 0 or null
// for none.
TextureID GetDefaultTextureID(int32_t dimension);
Texture* GetDefaultTexture(int32_t dimension);
// The texture environment of unset properties of a dimension (0..6; others
// answer dimension 0's, which holds no texture).
const ShaderTextureValue& GetDefaultTexEnv(int32_t dimension);

// A registered Texture2D of hide flags 125, anisotropy 0, the stored colour
// space and the name; the function fills each pixel, rows from y = 0 up;
// then uploaded (with `mipmaps` the mips are rebuilt first). Null when the
// texture cannot be made.
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format,
                                  BuiltinPixelFunction pixel, int32_t colorSpace, bool mipmaps);
// Writes count x rows x columns copies of `color`; returns the address after
// the last one.
uint8_t* FillPixels32(uint8_t* destination, int32_t count, int32_t rows, int32_t columns, ColorRGBA32 color);

// The generators, exposed for the tests and the outside check.
// Slot 7's 16 x 16 RGBA32 bytes (1024).
void GenerateRandomRotationPixels(uint8_t* out);
// NHxRoughness at (x, y) of a w x h texture, in [0, 1] before quantisation.
float NHxRoughnessValue(int32_t x, int32_t y, int32_t width, int32_t height);
// Slot 13's 4 x 64 Alpha8 bytes (256).
void GenerateDitherMaskPixels(uint8_t* out);
// The lights' falloff over the squared distance divided by the squared
// range: 1 / (1 + 25 d), faded linearly to 0 between d = 0.64 and 1 (the
// light probes and global illumination read the same curve).
float LightAttenuationNormalized(float distanceSquared);
