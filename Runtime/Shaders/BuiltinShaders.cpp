#include "Runtime/Shaders/BuiltinShaders.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Object.h"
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

// A held shader: its instance id (0 while none is held), and whether the
// lookup found none (a missing built-in resource is reported and asked for
// once, not on every draw that needs it).
struct HeldShader
{
    int32_t instanceID = 0;
    bool missing = false;
};
HeldShader s_ErrorShader;
HeldShader s_ClearShader;
RuntimeShader* s_DefaultRuntimeShader = nullptr;
// Set while a built-in shader is being loaded: a shader whose build fails
// during that load (the error shader itself) asks for the default again.
bool s_Loading = false;

// The held shader while it is in memory, else the resource asked for again;
// a lookup that found none is not repeated.
Shader* HeldOrLoaded(HeldShader& held, const char* name)
{
    if (held.missing)
        return nullptr;
    if (held.instanceID != 0)
        if (Shader* shader = PPtr<Shader>::FromInstanceID(held.instanceID).Resolve())
            return shader;
    if (s_Loading)
        return nullptr;
    s_Loading = true;
    Shader* shader = s_Hooks.getBuiltinShader(name);
    s_Loading = false;
    held.instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    held.missing = shader == nullptr;
    return shader;
}

// Every loaded shader chooses its active sub-shaders again.
void UpdateEveryShader()
{
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(Shader::GetTypeStatic(), shaders);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (RuntimeShader* runtimeShader = shader->GetRuntimeShader())
            runtimeShader->UpdateActiveSubShader(shader->GetInstanceID());
    }
}
} // namespace

void SetBuiltinShaderHooks(const BuiltinShaderHooks* hooks)
{
    s_Hooks = kDefaults;
    if (hooks != nullptr && hooks->getBuiltinShader != nullptr)
        s_Hooks.getBuiltinShader = hooks->getBuiltinShader;
    // Another source of built-in shaders may have what the last one lacked.
    s_ErrorShader.missing = false;
    s_ClearShader.missing = false;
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
        // Every shader still on it is left with none first, so that no
        // shader destroyed later takes the freed form for its own.
        dynamic_array<Object*> shaders(kMemTempAlloc);
        Object::FindObjectsOfType(Shader::GetTypeStatic(), shaders);
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (shader->GetRuntimeShader() == s_DefaultRuntimeShader)
                shader->SetRuntimeShader(nullptr);
        }
        RuntimeShader* shared = s_DefaultRuntimeShader;
        s_DefaultRuntimeShader = nullptr;
        ORVEX_DELETE(shared, kMemShader);
    }
    s_ErrorShader = HeldShader();
    s_ClearShader = HeldShader();
    s_Loading = false;
    SetGlobalMaximumShaderLOD(kGlobalMaximumLODUnset);
    SetGlobalRenderPipeline("");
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
    return GetGlobalMaximumShaderLOD();
}

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    if (lod == GetGlobalMaximumShaderLOD())
        return;
    SetGlobalMaximumShaderLOD(lod);
    UpdateEveryShader();
}

const CoreString& Shader::GetGlobalRenderPipeline()
{
    return ::GetGlobalRenderPipeline();
}

void Shader::SetGlobalRenderPipeline(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (::GetGlobalRenderPipeline() == text)
        return;
    ::SetGlobalRenderPipeline(text);
    UpdateEveryShader();
}
