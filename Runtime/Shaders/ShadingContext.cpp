/*
 * Holds the global shading context and routes each global shader value to its storage. Vectors and
 * matrices with a tagged built-in name are read and written in the current device's parameter
 * values, so they need a device but no context; other values live in the context's sheet and need
 * CreateGlobal to have run. SetShaderTimeValues writes to the device storage alone. Keyword scopes
 * change a context's keyword set for a while and then put the earlier one back.
 */
#include "Runtime/Shaders/ShadingContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
ShadingContext* s_Global = nullptr;

ShadingContext* Global()
{
    // Callers test the result as well, so if execution goes on past the assert, setters do nothing
    // and getters give their defaults.
    ORVEX_ASSERT(s_Global != nullptr, "global shader values are used between graphics start-up and shutdown");
    return s_Global;
}

int32_t BuiltinVector(const char* name)
{
    // WriteBuiltinVector skips -1, so a name for which the lookup sets no index is never written.
    int32_t index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

void WriteBuiltinVector(BuiltinShaderParamValues& builtins, int32_t index, const Vector4f& value)
{
    if (index >= 0 && index < kBuiltinVectorCount)
        builtins.vectors[index] = value;
}
} // namespace

ShadingContext::ShadingContext() : values(kMemShader) {}

void ShadingContext::CreateGlobal(bool graphicsJobs)
{
    // A second call keeps the existing instance and ignores its graphicsJobs argument.
    if (s_Global != nullptr)
        return;
    s_Global = ORVEX_NEW_ALIGNED(ShadingContext, kMemShader, 16);
    s_Global->graphicsJobs = graphicsJobs;
    // Makes recorded passes fetch these values again at each replay; CopyFrom hands the flag on to
    // copies.
    s_Global->values.SetValuesMayChangeAfterRecording(true);
}

void ShadingContext::DestroyGlobal()
{
    if (s_Global == nullptr)
        return;
    s_Global->values.Clear(false);
    ORVEX_DELETE(s_Global, kMemShader);
    // Cleared so that GetGlobal answers null from here on and CreateGlobal can make a new
    // instance.
    s_Global = nullptr;
}

ShadingContext* ShadingContext::GetGlobal()
{
    return s_Global;
}

void ShadingContext::CopyFrom(const ShadingContext& other)
{
    keywords = other.keywords;
    values.CopyFrom(other.values);
    // A copy stands in for its source: a material pass recorded with the
    // copy's values (a render loop's chunk copies the global values) must
    // fetch them again at each replay, as it would the global ones, or the
    // first camera's shadow map and matrices stay in the recording.
    values.SetValuesMayChangeAfterRecording(other.values.ValuesMayChangeAfterRecording());
    passStencil = other.passStencil;
    graphicsJobs = other.graphicsJobs;
}

ShadingContextKeywordScope::ShadingContextKeywordScope(const ShaderKeywordBits& keywords, ShadingContext& context)
    : m_Context(context), m_Saved(context.keywords)
{
    // The OR only adds: a keyword absent from the argument but already on in the context stays on.
    m_Context.keywords |= keywords;
}

ShadingContextKeywordScope::~ShadingContextKeywordScope()
{
    // Puts back the whole saved set, so keywords enabled or disabled in the context during the
    // scope are undone too. Nested scopes on one context must end in reverse order, as local
    // objects do.
    m_Context.keywords = m_Saved;
}

void Shader::SetGlobalFloat(int32_t name, float value)
{
    if (ShadingContext* context = Global())
        context->values.SetFloat(name, value, 0);
}

void Shader::SetGlobalVector(int32_t name, const Vector4f& value)
{
    // A built-in name never reaches the sheet, even when its index lies outside the storage; such
    // a value is dropped.
    if (IsVectorBuiltinPropertyId(name))
    {
        WriteBuiltinVector(GetGfxDevice().GetBuiltinParamValues(), BuiltinPropertyIndex(name), value);
        return;
    }
    if (ShadingContext* context = Global())
        context->values.SetVector(name, value, 0);
}

void Shader::SetGlobalMatrix(int32_t name, const Matrix4x4f& value)
{
    if (IsMatrixBuiltinPropertyId(name))
    {
        // The index is checked against the matrix count before the write, as the tag alone does
        // not show that the storage has such an entry.
        const int32_t index = BuiltinPropertyIndex(name);
        if (index < kBuiltinMatrixCount)
            GetGfxDevice().GetBuiltinParamValues().matrices[index] = value;
        return;
    }
    if (ShadingContext* context = Global())
        context->values.SetMatrix(name, value, 0);
}

void Shader::SetGlobalTexture(int32_t name, TextureID textureId, int32_t dimension)
{
    ShadingContext* context = Global();
    if (context == nullptr)
        return;
    ShaderTextureInfo info;
    info.textureId = textureId;
    info.dimension = dimension;
    // The caller passes just an identifier and a dimension, so the texel size is a fixed 1 and
    // tells a shader nothing about the real texture size.
    info.texelSize = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    info.hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    context->values.SetTextureFromInfo(name, &info);
}

void Shader::SetGlobalBuffer(int32_t name, ComputeBufferID buffer)
{
    if (ShadingContext* context = Global())
        context->values.SetBuffer(name, buffer, 0);
}

float Shader::GetGlobalFloat(int32_t name)
{
    ShadingContext* context = Global();
    int32_t count = 0;
    const void* value = context != nullptr ? context->values.FindValue(name, kShaderPropertyFloat, count) : nullptr;
    float result = 0.0f;
    // The sheet gives an untyped pointer, so the bytes are copied out. One float is taken whatever
    // count comes back, and a name not found as a float gives 0.
    if (value != nullptr)
        std::memcpy(&result, value, sizeof(result));
    return result;
}

Vector4f Shader::GetGlobalVector(int32_t name)
{
    if (IsVectorBuiltinPropertyId(name))
    {
        const int32_t index = BuiltinPropertyIndex(name);
        // Must mirror SetGlobalVector: a built-in value was written to the device, so a sheet
        // lookup would miss it.
        return index < kBuiltinVectorCount ? GetGfxDevice().GetBuiltinParamValues().vectors[index] : Vector4f();
    }
    ShadingContext* context = Global();
    int32_t count = 0;
    const void* value = context != nullptr ? context->values.FindValue(name, kShaderPropertyVector, count) : nullptr;
    Vector4f result;
    if (value != nullptr)
        std::memcpy(&result, value, sizeof(result));
    return result;
}

Matrix4x4f Shader::GetGlobalMatrix(int32_t name)
{
    Matrix4x4f result;
    // Set before any lookup, because a built-in index past the storage and a name missing from the
    // sheet both return this matrix.
    result.SetIdentity();
    if (IsMatrixBuiltinPropertyId(name))
    {
        const int32_t index = BuiltinPropertyIndex(name);
        if (index < kBuiltinMatrixCount)
            result = GetGfxDevice().GetBuiltinParamValues().matrices[index];
        return result;
    }
    ShadingContext* context = Global();
    int32_t count = 0;
    const void* value = context != nullptr ? context->values.FindValue(name, kShaderPropertyMatrix, count) : nullptr;
    // 64 bytes are the 16 floats of one matrix.
    if (value != nullptr)
        std::memcpy(result.m_Data, value, 64);
    return result;
}

TextureID Shader::GetGlobalTextureId(int32_t name)
{
    ShadingContext* context = Global();
    return context != nullptr ? context->values.GetTextureId(name) : 0;
}

void Shader::EnableKeyword(const char* keyword)
{
    if (ShadingContext* context = Global())
        context->keywords.Enable(ShaderKeywordMap::Create(keyword));
}

void Shader::DisableKeyword(const char* keyword)
{
    if (ShadingContext* context = Global())
        context->keywords.Disable(ShaderKeywordMap::Create(keyword));
}

bool Shader::IsKeywordEnabled(const char* keyword)
{
    ShadingContext* context = Global();
    // Resolves the name through Create just as EnableKeyword and DisableKeyword do, so the same
    // text meets the same keyword bit.
    return context != nullptr && context->keywords.IsEnabled(ShaderKeywordMap::Create(keyword));
}

void SetShaderTimeValues(float time, float timeSinceLevelLoad, float deltaTime, float smoothDeltaTime)
{
    // Looked up on the first call and kept, so later frames do no search by name.
    static const int32_t kTime = BuiltinVector("_Time");
    static const int32_t kSinTime = BuiltinVector("_SinTime");
    static const int32_t kCosTime = BuiltinVector("_CosTime");
    static const int32_t kPiTime = BuiltinVector("_PiTime");
    static const int32_t kDeltaTime = BuiltinVector("orvex_DeltaTime");
    constexpr float kPi = 3.1415927f;

    const float t = time >= 0.0f ? time : timeSinceLevelLoad;
    // The lower bound keeps the reciprocals written below finite: a delta of 0 becomes 0.005 and
    // gives 200, while one of 1 second becomes 0.2 and gives 5.
    const float dt = std::clamp(deltaTime, 0.005f, 0.2f);
    const float sdt = std::clamp(smoothDeltaTime, 0.005f, 0.2f);
    const float t8 = t / 8.0f;
    const float t4 = t / 4.0f;
    const float t2 = t / 2.0f;
    const float twoT = 2.0f * t;
    const float threeT = 3.0f * t;
    const float fourT = 4.0f * t;
    const float twentieth = t * 0.05f;

    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // With t = 8 this stores 0.4, 8, 16 and 24, and the sines and cosines below take the angles 1,
    // 2, 4 and 8.
    WriteBuiltinVector(builtins, kTime, Vector4f(twentieth, t, twoT, threeT));
    WriteBuiltinVector(builtins, kSinTime, Vector4f(std::sin(t8), std::sin(t4), std::sin(t2), std::sin(t)));
    WriteBuiltinVector(builtins, kCosTime, Vector4f(std::cos(t8), std::cos(t4), std::cos(t2), std::cos(t)));
    // Each multiple is wrapped on its own, after the multiplication. With t = 2 the values 2, 4, 6
    // and 8 become about 2, 0.858, 2.858 and 1.717, so they stay below pi however long the game
    // runs.
    WriteBuiltinVector(
        builtins, kPiTime,
        Vector4f(std::fmod(t, kPi), std::fmod(twoT, kPi), std::fmod(threeT, kPi), std::fmod(fourT, kPi)));
    WriteBuiltinVector(builtins, kDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));
}
