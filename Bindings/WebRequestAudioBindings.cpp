// The audio-clip download handler module: the internal calls of
// OrvexEngine.Networking.DownloadHandlerAudioClip, a module of its own whose
// start-up and clean-up do nothing. The handler and its clip:
// Runtime/Web/Requests/DownloadHandlerAudioClip.h.
//
// Threading: the script's thread (main).

#include "Bindings/WebRequestBindingSupport.h"
#include "Bindings/WebRequestBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Web/Requests/DownloadHandlerAudioClip.h"

using namespace WebRequestBindingSupport;

namespace
{
constexpr const char* kClipDestroyed = "DownloadHandlerAudioClip has already been destroyed";

void InternalCreateAudioClip(MonoObject* self, MonoString* url, int32_t audioType)
{
    Bindings::StringArgument address(url);
    BindDownloadHandler(self, DownloadHandlerAudioClip::Create(address.Get(), audioType));
}

MonoArray* GetClipData(MonoObject* self)
{
    auto* handler = DownloadHandlerOf<DownloadHandlerAudioClip>(self, kClipDestroyed);
    return handler != nullptr ? ReceivedBytes(*handler) : nullptr;
}

MonoObject* GetAudioClip(MonoObject* self)
{
    auto* handler = DownloadHandlerOf<DownloadHandlerAudioClip>(self, kClipDestroyed);
    Object* clip = handler != nullptr ? handler->GetAudioClip() : nullptr;
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

const char* const kAudioClipNames[] = {
    "OrvexEngine.Networking.DownloadHandlerAudioClip::InternalCreateAudioClip",
    "OrvexEngine.Networking.DownloadHandlerAudioClip::InternalGetData",
    "OrvexEngine.Networking.DownloadHandlerAudioClip::get_audioClip",
    nullptr,
};
const void* const kAudioClipFunctions[] = {
    reinterpret_cast<const void*>(&InternalCreateAudioClip),
    reinterpret_cast<const void*>(&GetClipData),
    reinterpret_cast<const void*>(&GetAudioClip),
    nullptr,
};
static_assert(sizeof(kAudioClipNames) == sizeof(kAudioClipFunctions), "one function per name");

ModuleEntryPoints AudioClipEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterWebRequestAudioInternalCalls;
    return entries;
}

const ModuleRegistration s_WebRequestAudioModule(kModuleWebRequestAudio, AudioClipEntryPoints());
} // namespace

void RegisterWebRequestAudioInternalCalls()
{
    RegisterInternalCallTable(InternalCallTable{kAudioClipNames, kAudioClipFunctions});
}
