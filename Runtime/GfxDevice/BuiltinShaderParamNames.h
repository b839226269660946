#pragma once

// The names of the built-in shader parameters: the device's 113 vectors, 19
// matrices and 23 textures (their index is the position in
// BuiltinShaderParamValues, GfxDevice.h), and the 6 per-draw matrices that
// program layouts bind separately (GpuProgramParamLayout.h). Each table also
// knows aliases and array names (an array name gives its first index, and the
// array size is kept per index).
//
// Threading: the sorted lookup tables are built once, on first use (a
// function-local static), and are read-only afterwards; any thread may look
// names up.
//
// The shader layer's FastPropertyName uses these tables as its installed
// built-in lookup (kind tag in the two top bits | table index); layouts in the
// device layer intern names through GfxDeviceHooks::internShaderPropertyName,
// filled by the shader library's wiring entry (InstallShadersWiring).

#include <cstdint>

constexpr int kBuiltinPerDrawMatrixCount = 6;

enum BuiltinPerDrawMatrix : int32_t
{
    kPerDrawMatrixObjectToWorld = 0,
    kPerDrawMatrixWorldToObject = 1,
    kPerDrawMatrixView = 2,
    kPerDrawMatrixInverseView = 3,
    kPerDrawMatrixProjection = 4,
    kPerDrawMatrixViewProjection = 5,
};

// The name at an index, or "<noninit>" outside the table.
const char* BuiltinVectorParamName(int32_t index);
const char* BuiltinMatrixParamName(int32_t index);
const char* BuiltinTextureParamName(int32_t index);
const char* BuiltinPerDrawMatrixParamName(int32_t index);

// Whether the name (or an alias, or an array name) is built in; the index in
// `outIndex` (left alone when not).
bool FindBuiltinVectorParam(const char* name, int32_t& outIndex);
bool FindBuiltinMatrixParam(const char* name, int32_t& outIndex);
bool FindBuiltinTextureParam(const char* name, int32_t& outIndex);
bool FindBuiltinPerDrawMatrixParam(const char* name, int32_t& outIndex);

// 1, or the array size of the array name that starts at the index; 0 outside
// the table.
int32_t GetBuiltinVectorArraySize(int32_t index);
int32_t GetBuiltinMatrixArraySize(int32_t index);
