#pragma once

// Writers of the current device's built-in shader values by built-in name,
// shared by the light and node-lighting set-up. Each name's table index is
// looked up once (the built-in tables are fixed); a name outside its table
// writes nothing.
//
// Threading: writes the calling thread's device.

#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace builtinvalues
{
inline int32_t VectorIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinVectorParam(name, index) ? index : -1;
}
inline int32_t MatrixIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinMatrixParam(name, index) ? index : -1;
}
inline int32_t TextureIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinTextureParam(name, index) ? index : -1;
}

inline void SetVector(int32_t index, const Vector4f& value)
{
    if (index >= 0 && index < kBuiltinVectorCount)
        GetGfxDevice().GetBuiltinParamValues().vectors[index] = value;
}
inline void SetMatrix(int32_t index, const Matrix4x4f& value)
{
    if (index >= 0 && index < kBuiltinMatrixCount)
        GetGfxDevice().GetBuiltinParamValues().matrices[index] = value;
}
inline void SetTexture(int32_t index, TextureID texture, int32_t dimension)
{
    if (index < 0 || index >= kBuiltinTextureCount)
        return;
    BuiltinTextureValue& slot = GetGfxDevice().GetBuiltinParamValues().textures[index];
    slot.textureId = texture;
    slot.dimension = dimension;
}
} // namespace builtinvalues
