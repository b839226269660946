#include "Runtime/Shaders/BuiltinShaders.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
Shader* NoBuiltinShader(const char*)
{
    return nullptr;
}

const BuiltinShaderHooks kDefaults = {&NoBuiltinShader};
BuiltinShaderHooks s_Hooks = kDefaults;

int32_t s_ErrorShader = 0;
int32_t s_ClearShader = 0;
int32_t s_GlobalMaximumLOD = kGlobalMaximumLODUnset;
RuntimeShader* s_DefaultRuntimeShader = nullptr;

CoreString& GlobalRenderPipeline()
{
    // Never destroyed: the global allocator is gone once static destructors
    // run.
    static CoreString* s_Pipeline = ORVEX_NEW(CoreString, kMemShader, kMemShader);
    return *s_Pipeline;
}

// The held shader while it is in memory, else the resource asked for again.
Shader* HeldOrLoaded(int32_t& held, const char* name)
{
    if (held != 0)
        if (Shader* shader = PPtr<Shader>::FromInstanceID(held).Resolve())
            return shader;
    Shader* shader = s_Hooks.getBuiltinShader(name);
    held = shader != nullptr ? shader->GetInstanceID() : 0;
    return shader;
}
} // namespace

void SetBuiltinShaderHooks(const BuiltinShaderHooks* hooks)
{
    s_Hooks = kDefaults;
    if (hooks != nullptr && hooks->getBuiltinShader != nullptr)
        s_Hooks.getBuiltinShader = hooks->getBuiltinShader;
}

const BuiltinShaderHooks& GetBuiltinShaderHooks()
{
    return s_Hooks;
}

RuntimeShader* GetDefaultRuntimeShader()
{
    return s_DefaultRuntimeShader;
}

void ResetBuiltinShaderState()
{
    if (s_DefaultRuntimeShader != nullptr)
    {
        if (s_ErrorShader != 0)
            if (Shader* error = PPtr<Shader>::FromInstanceID(s_ErrorShader).Resolve())
                if (error->GetRuntimeShader() == s_DefaultRuntimeShader)
                    error->SetRuntimeShader(nullptr);
        ORVEX_DELETE(s_DefaultRuntimeShader, kMemShader);
        s_DefaultRuntimeShader = nullptr;
    }
    s_ErrorShader = 0;
    s_ClearShader = 0;
    s_GlobalMaximumLOD = kGlobalMaximumLODUnset;
    GlobalRenderPipeline().clear();
}

// The first runtime shader an error shader is seen with becomes the shared
// default; it is never taken over again, as shaders may point to it.
Shader* Shader::GetDefault()
{
    Shader* error = HeldOrLoaded(s_ErrorShader, kErrorShaderResourceName);
    if (error != nullptr && s_DefaultRuntimeShader == nullptr)
        s_DefaultRuntimeShader = error->GetRuntimeShader();
    return error;
}

Shader* Shader::GetClearShader()
{
    return HeldOrLoaded(s_ClearShader, kClearShaderResourceName);
}

int32_t Shader::GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    if (lod == s_GlobalMaximumLOD)
        return;
    s_GlobalMaximumLOD = lod;
}

const CoreString& Shader::GetGlobalRenderPipeline()
{
    return GlobalRenderPipeline();
}

void Shader::SetGlobalRenderPipeline(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (GlobalRenderPipeline() == text)
        return;
    GlobalRenderPipeline() = text;
}
