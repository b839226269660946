#pragma once

// Shader value lookup and render-state evaluation. A value is found by
// property name in a fixed order: the current device's built-in values for a
// tagged built-in name, else the material's sheet, then the global sheet,
// then the type's default (float 0, the zero vector, the identity matrix, the
// null buffer, the default texture of the asked dimension). Render-state
// values (a constant, or a property name whose float is read) become device
// state descriptions: integer fields truncate toward zero and clamp to their
// codes, so any float gives a valid description.
//
// Default textures: the texture layer has no default texture objects yet, so
// the default texture entry of every dimension binds texture id 0.
//
// Threading: lookups only read sheets and the calling thread's device.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ShaderPropertySheet;
struct ShaderPassStateValues;
struct SerializedShaderFloatValue;

enum ShaderValueSource : int32_t
{
    kShaderValueFromMaterial = 0,
    kShaderValueFromGlobal = 1,
    kShaderValueBuiltin = 2,
    kShaderValueDefaultNoName = 3,
    kShaderValueDefaultNotFound = 4,
};

struct ShaderValueRef
{
    const void* value = nullptr;
    int32_t offset = -1;
    int32_t count = 1;
    int32_t source = kShaderValueDefaultNotFound;

    float AsFloat() const { return value != nullptr ? *static_cast<const float*>(value) : 0.0f; }
};

ShaderValueRef MakeSheetValueRef(const ShaderPropertySheet& sheet, int32_t index, int32_t source);
ShaderValueRef FindInPropertySheets(int32_t type, const ShaderPropertySheet* material,
                                    const ShaderPropertySheet* global, int32_t name, const void* defaultValue);
ShaderValueRef FindBuiltinShaderValue(int32_t name);
// The device's built-in texture slot, or null when it holds no texture or
// another dimension than asked (1 takes any).
const void* FindBuiltinTextureSlot(int32_t dimension, int32_t index);

ShaderValueRef FindShaderFloat(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name);
ShaderValueRef FindShaderVector(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name);
ShaderValueRef FindShaderMatrix(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name);
ShaderValueRef FindShaderBuffer(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name);
ShaderValueRef FindShaderTextureBinding(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                        int32_t name, int32_t dimension);

// A render-state value: its constant, or the float its property holds.
float EvaluateShaderStateValue(const SerializedShaderFloatValue& value, const ShaderPropertySheet* material,
                               const ShaderPropertySheet* global);

void BuildBlendStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global, BlendStateDesc& desc);
void BuildDepthStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global, DepthStateDesc& desc);
void BuildRasterStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                          const ShaderPropertySheet* global, RasterStateDesc& desc);
void BuildStencilStateDesc(const ShaderPassStateValues& values, const ShaderPropertySheet* material,
                           const ShaderPropertySheet* global, const RasterStateDesc& raster, StencilStateDesc& desc);
