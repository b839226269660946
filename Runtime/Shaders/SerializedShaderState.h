#pragma once

// The fixed-function render state of one pass as authored: blending per
// render target, depth test and write, culling, depth offset,
// alpha-to-coverage, stencil, fog and lighting, with the pass's name, tags
// and level of detail.
//
// Every numeric setting is a SerializedShaderFloatValue: a float with an
// optional shader property name. With a name the setting is taken from that
// property when the pass is applied, so the runtime pair is (0, name);
// without one (name -1, stored as the text "<noninit>") it is (val, -1). An
// empty name text is a real property name.
//
// Stream forms: "SerializedShaderState" is version 2, with one
// "SerializedShaderRTBlendState" per render target under "rtBlend0" ..
// "rtBlend7". Version-1 data stored one blend state for all targets directly
// under the state; the converting read takes those seven keys into target 0
// and clears "rtSeparateBlend". Fog settings and "m_LOD" are carried and
// written back but used by nothing at run time.
//
// Tags (SerializedTagMap) are held as their texts, sorted by name text, the
// order in which they are written; a name read twice keeps its first value.
//
// Threading: owned by the one shader being read.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Shaders/FastPropertyName.h"

struct SerializedShaderFloatValue
{
    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    // The value the pass build takes: val without a property, else 0.
    float GetRuntimeValue() const { return name.IsValid() ? 0.0f : val; }

    float val = 0.0f;
    FastPropertyName name;

    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;

    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    // 4-bit channel write mask.
    SerializedShaderFloatValue colMask{15.0f};

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
    SerializedShaderFloatValue comp;

    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedTagMap
{
    typedef std::pair<CoreString, CoreString> Tag;
    dynamic_array<Tag> tags{kMemShader};

    // The value of a tag name (exact text), or null.
    const CoreString* Find(const char* name) const;
    // Sets a tag, keeping the list sorted by name.
    void Set(const char* name, const char* value);

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum
{
    kSerializedRenderTargetCount = 8
};

struct SerializedShaderState
{
    CoreString m_Name{kMemShader};
    SerializedShaderRTBlendState rtBlend[kSerializedRenderTargetCount];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zTest;
    SerializedShaderFloatValue zWrite;
    SerializedShaderFloatValue culling;
    SerializedShaderFloatValue offsetFactor;
    SerializedShaderFloatValue offsetUnits;
    SerializedShaderFloatValue alphaToMask;
    SerializedStencilOp stencilOp;
    SerializedStencilOp stencilOpFront;
    SerializedStencilOp stencilOpBack;
    SerializedShaderFloatValue stencilReadMask;
    SerializedShaderFloatValue stencilWriteMask;
    SerializedShaderFloatValue stencilRef;
    SerializedShaderFloatValue fogStart;
    SerializedShaderFloatValue fogEnd;
    SerializedShaderFloatValue fogDensity;
    SerializedShaderVectorValue fogColor;
    // Always set by a read.
    int32_t fogMode = 0;
    int32_t gpuProgramID = 0;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    // The blend records the pass build takes over: all eight with
    // rtSeparateBlend, else that of target 0.
    int32_t GetUsedBlendStateCount() const { return rtSeparateBlend ? kSerializedRenderTargetCount : 1; }

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
