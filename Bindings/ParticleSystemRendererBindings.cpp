// The internal calls of OrvexEngine.ParticleSystemRenderer: the active
// vertex stream list (set and read through a List of stream ids, 32-bit
// values) and the number of set mesh references. A null list raises
// ArgumentNullException; ids are stored by their low byte, at most 39, and
// an empty list stores the position alone. Main thread.

#include "Bindings/ParticleSystemRendererBindings.h"

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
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

} // namespace

void RegisterParticleSystemRendererInternalCalls()
{
    using namespace ObjectBindingSupport;
    const BindingEntry calls[] = {
        {"SetActiveVertexStreamsInternal", BindingFunction(&SetActiveVertexStreamsInternal)},
        {"GetActiveVertexStreamsInternal", BindingFunction(&GetActiveVertexStreamsInternal)},
        {"Internal_GetMeshCount", BindingFunction(&Internal_GetMeshCount)},
    };
    RegisterBindings("OrvexEngine.ParticleSystemRenderer", calls);
}
