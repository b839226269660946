#include "Runtime/Animation/Director/PlayableScripting.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
MonoClass* DirectorClass(const char* name)
{
    MonoImage* image = GetCoreScriptingClasses().engineImage;
    return image != nullptr ? g_MonoFunctions.mono_class_from_name(image, "OrvexEngine.Experimental.Director", name)
                            : nullptr;
}

MonoClass* ScriptPlayableClass()
{
    return DirectorClass("ScriptPlayable");
}
} // namespace

void* FindPlayableScriptMethod(void* scriptClass, const char* name)
{
    if (scriptClass == nullptr)
        return nullptr;
    MonoClass* klass = static_cast<MonoClass*>(scriptClass);
    // The stop class: "ScriptPlayable" when the class derives from it, else
    // the topmost base.
    MonoClass* base = ScriptPlayableClass();
    MonoClass* stop = klass;
    for (MonoClass* at = klass; at != nullptr; at = Scripting::GetClassParent(at))
    {
        stop = at;
        if (at == base)
            break;
    }
    return Scripting::FindMethodBelowClass(klass, name, stop).method;
}

void* GetPlayableScriptClass(ScriptingObjectPtr instance)
{
    return instance != nullptr ? g_MonoFunctions.mono_object_get_class(static_cast<MonoObject*>(instance)) : nullptr;
}

void* GetPlayableBaseScriptClass()
{
    return DirectorClass("Playable");
}

void CallPlayableScript(Playable& playable, PlayableScriptCallback callback, const FrameData* frame, int32_t state,
                        ScriptingObjectPtr playerData)
{
    MonoObject* instance = static_cast<MonoObject*>(playable.GetScriptInstance());
    if (instance == nullptr)
        return;
    void* method = GetDirectorManager().GetCallbacks(playable.GetScriptCallbackIndex()).methods[callback];
    if (method == nullptr)
        return;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(
        instance, Scripting::MakeMethod(static_cast<MonoMethod*>(method)));
    ManagedFrameData managed{};
    if (frame != nullptr)
    {
        managed.frameID = frame->frameID;
        managed.deltaTime = frame->deltaTime;
        managed.weight = frame->weight;
        managed.effectiveWeight = frame->effectiveWeight;
        managed.effectiveSpeed = frame->effectiveSpeed;
        managed.flags =
            (frame->evaluationKind == kEvaluateManual ? 1u : 0u) | (playable.HasFlag(kPlayableTimeJumped) ? 2u : 0u);
    }
    switch (callback)
    {
    case kScriptPrepareFrame:
        call.AddStruct(&managed);
        break;
    case kScriptProcessFrame:
        call.AddStruct(&managed);
        call.AddObject(static_cast<MonoObject*>(playerData));
        break;
    case kScriptOnPlayStateChanged:
        call.AddStruct(&managed);
        call.AddEnum(state);
        break;
    default:
        break;
    }
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}
