#include "Runtime/Shaders/UnsupportedShaders.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/ImmediateDrawingRecord.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
struct UnsupportedShaderLists
{
    Mutex lock;
    dynamic_array<int32_t> purge{kMemShader};
    dynamic_array<int32_t> replace{kMemShader};
};

// Never destroyed: marks may come late from worker threads, and the global
// allocator is gone once static destructors run.
UnsupportedShaderLists& Lists()
{
    static UnsupportedShaderLists* s_Lists = ORVEX_NEW(UnsupportedShaderLists, kMemShader);
    return *s_Lists;
}

void Append(dynamic_array<int32_t>& list, const Shader* shader)
{
    if (shader == nullptr)
        return;
    UnsupportedShaderLists& lists = Lists();
    Mutex::AutoLock hold(lists.lock);
    list.push_back(shader->GetInstanceID());
}

// The shared default (the error shader's) is never purged or replaced.
bool HasOwnRuntimeShader(const Shader& shader)
{
    const RuntimeShader* runtimeShader = shader.GetRuntimeShader();
    return runtimeShader != nullptr && runtimeShader != GetDefaultRuntimeShader();
}

// Moves the sub-shaders without a supported pass to the removed list (passes
// may still be in use this frame); false when none is left.
bool PurgeUnsupportedSubShaders(Shader& shader)
{
    RuntimeShader& runtimeShader = *shader.GetRuntimeShader();
    runtimeShader.RemoveUnsupportedSubShaders();
    shader.UpdateShadowCasterPass();
    return runtimeShader.GetSubShaderCount() > 0;
}

// Switches the shader to the shared default runtime shader; a recorded
// immediate-drawing pass of it becomes invalid.
void ReplaceWithDefaultShader(Shader& shader)
{
    // The error shader's form, loading it when no shader has asked yet.
    Shader::GetDefault();
    ImmediateDrawingRecord& record = GetImmediateDrawingRecord();
    if (record.shaderInstanceID == shader.GetInstanceID())
        record.pass = -1;
    shader.SetRuntimeShader(GetDefaultRuntimeShader());
}

dynamic_array<int32_t> Copy(const dynamic_array<int32_t>& list)
{
    Mutex::AutoLock hold(Lists().lock);
    dynamic_array<int32_t> copy(kMemTempAlloc);
    for (int32_t id : list)
        copy.push_back(id);
    return copy;
}
} // namespace

void Shader::MarkForPurge(Shader* shader)
{
    Append(Lists().purge, shader);
}

void Shader::MarkForReplacement(Shader* shader)
{
    Append(Lists().replace, shader);
}

void Shader::ProcessUnsupportedShaders()
{
    {
        UnsupportedShaderLists& lists = Lists();
        Mutex::AutoLock hold(lists.lock);
        if (lists.purge.empty() && lists.replace.empty())
            return;
        // A shader whose unusable sub-shaders are all gone is replaced as well.
        for (int32_t id : lists.purge)
        {
            Shader* shader = PPtr<Shader>::FromInstanceID(id).Resolve();
            if (shader == nullptr || !HasOwnRuntimeShader(*shader))
                continue;
            if (!PurgeUnsupportedSubShaders(*shader))
                lists.replace.push_back(id);
        }
        lists.purge.clear();
        for (int32_t id : lists.replace)
        {
            Shader* shader = PPtr<Shader>::FromInstanceID(id).Resolve();
            if (shader != nullptr && HasOwnRuntimeShader(*shader))
                ReplaceWithDefaultShader(*shader);
        }
        lists.replace.clear();
    }
    // Passes went with the removed sub-shaders (outside the lists' lock: the
    // walk takes the object lock).
    ClearCachedPassesOfAllMaterials();
}

dynamic_array<int32_t> GetShadersMarkedForPurge()
{
    return Copy(Lists().purge);
}

dynamic_array<int32_t> GetShadersMarkedForReplacement()
{
    return Copy(Lists().replace);
}

void ClearUnsupportedShaderLists()
{
    UnsupportedShaderLists& lists = Lists();
    Mutex::AutoLock hold(lists.lock);
    lists.purge.clear();
    lists.replace.clear();
}
