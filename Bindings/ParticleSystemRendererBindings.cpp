// The internal calls of OrvexEngine.ParticleSystemRenderer: the active
// vertex stream list (set and read through a List of stream ids, 32-bit
// values) and the number of set mesh references. A null list raises
// ArgumentNullException; ids are stored by their low byte, at most 39, and
// an empty list stores the position alone. Main thread.

#include "Bindings/ParticleSystemRendererBindings.h"

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
void SetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams)
{
    ParticleSystemRenderer* renderer = Bindings::GetRef<ParticleSystemRenderer>(self);
    if (renderer == nullptr)
        return;
    if (streams == nullptr)
    {
        Scripting::RaiseArgumentNullException("streams");
        return;
    }
    uint32_t count = 0;
    const int32_t* ids = static_cast<const int32_t*>(Bindings::ValueListElements(streams, sizeof(int32_t), count));
    renderer->SetActiveVertexStreams(ids, ids != nullptr ? int32_t(count) : 0);
}

void GetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams)
{
    const ParticleSystemRenderer* renderer = Bindings::GetRef<ParticleSystemRenderer>(self);
    if (renderer == nullptr)
        return;
    if (streams == nullptr)
    {
        Scripting::RaiseArgumentNullException("streams");
        return;
    }
    int32_t ids[kParticleStreamBufferSize];
    const int32_t count = renderer->GetActiveVertexStreams(ids, kParticleStreamBufferSize);
    Bindings::FillValueList(streams, ids, uint32_t(count), sizeof(int32_t));
}

int32_t Internal_GetMeshCount(MonoObject* self)
{
    const ParticleSystemRenderer* renderer = Bindings::GetRef<ParticleSystemRenderer>(self);
    return renderer != nullptr ? renderer->CountSetMeshes() : 0;
}

#define ORVEX_PARTICLE_RENDERER_CALL(NAME, FUNCTION)                                                                   \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystemRenderer::" NAME, reinterpret_cast<const void*>(FUNCTION)                           \
    }

const struct
{
    const char* name;
    const void* function;
} kCalls[] = {
    ORVEX_PARTICLE_RENDERER_CALL("SetActiveVertexStreamsInternal", &SetActiveVertexStreamsInternal),
    ORVEX_PARTICLE_RENDERER_CALL("GetActiveVertexStreamsInternal", &GetActiveVertexStreamsInternal),
    ORVEX_PARTICLE_RENDERER_CALL("Internal_GetMeshCount", &Internal_GetMeshCount),
};
} // namespace

void RegisterParticleSystemRendererInternalCalls()
{
    constexpr size_t kCount = sizeof(kCalls) / sizeof(kCalls[0]);
    static const char* names[kCount + 1];
    static const void* functions[kCount + 1];
    for (size_t i = 0; i < kCount; ++i)
    {
        names[i] = kCalls[i].name;
        functions[i] = kCalls[i].function;
    }
    RegisterInternalCallTable(InternalCallTable{names, functions});
}
