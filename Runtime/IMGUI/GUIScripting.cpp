/*
 * Joins the dispatcher's plain function pointers to managed calls, in both directions. A script
 * behaviour's pass leaves the dispatcher through `ScriptGuiCall`, enters `MonoBehaviour::DoGUI`,
 * comes back into the module's `CallBehaviourOnGUI` and ends in `InvokeOnGUI`, inside the frame
 * that the free `CallBehaviourOnGUI` sets up. Skin mode and display cross the behaviour as an
 * opaque `ScriptGuiArguments` pointer. Both the dispatcher's id-list getter and the pass itself
 * take the control ids from `IdListFor`, so they meet in one list per instance id. The other
 * functions wrap one managed method each and put their arguments in positional order.
 */
#include "Runtime/IMGUI/GUIScripting.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIScriptEntryPoints.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/IMGUIModuleInterface.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"

namespace
{
// What a GUI pass hands the behaviour for the module's OnGUI call.
struct ScriptGuiArguments
{
    int32_t skinMode;
    int32_t display;
};

class IMGUIModule;
IMGUIModule* s_Module = nullptr;

class IMGUIModule : public IMGUIModuleInterface
{
public:
    bool CallBehaviourOnGUI(int32_t layoutKind, void* arguments, void*& guiState, void* method, void* instance,
                            int32_t instanceID) override;
    void AddGuiBehaviour(BehaviourListNode& node) override;
    void* GetGUIStyleScriptingClass() override { return GetIMGUIScriptingClasses().guiStyle; }
    uint32_t GetGuiTargetDisplayMask(void* scriptClass) override;

    // Makes the list on the first request, so the result is never missing. The list sits on the
    // heap behind its map entry, so its address holds while the map grows, until `AddGuiBehaviour`
    // erases the entry or the module is freed.
    GuiControlIdList& IdListFor(int32_t instanceId)
    {
        std::unique_ptr<GuiControlIdList>& list = m_IdLists[instanceId];
        if (!list)
            list = std::make_unique<GuiControlIdList>();
        return *list;
    }

private:
    std::unordered_map<int32_t, std::unique_ptr<GuiControlIdList>> m_IdLists;
};

struct OnGUIBody
{
    MonoObject* instance;
    MonoMethod* method;
};

// `context` is the `OnGUIBody` on the stack of `IMGUIModule::CallBehaviourOnGUI`, so it is good
// only during that call.
void* InvokeOnGUI(void* context)
{
    const OnGUIBody& body = *static_cast<const OnGUIBody*>(context);
    ManagedMethodCall call =
        ManagedMethodCall::ScriptingInvocationOnClass(body.instance, Scripting::MakeMethod(body.method));
    // The exception goes back to the GUI frame, which offers it to the managed side before logging
    // it; logging here as well would report it twice.
    call.SetLogException(false);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    return exception;
}

bool IMGUIModule::CallBehaviourOnGUI(int32_t layoutKind, void* arguments, void*& guiState, void* method, void* instance,
                                     int32_t instanceID)
{
    // A caller that passes no arguments gets skin mode 0 on display 0.
    const ScriptGuiArguments defaults = {0, 0};
    const ScriptGuiArguments& pass = arguments ? *static_cast<const ScriptGuiArguments*>(arguments) : defaults;
    GuiControlIdList& idList = IdListFor(instanceID);
    // Written before the call, so the caller's pointer already names the list while OnGUI runs.
    guiState = &idList;
    OnGUIBody body = {static_cast<MonoObject*>(instance), static_cast<MonoMethod*>(method)};
    // The leading `::` picks the free function; the bare name would find this member instead.
    return ::CallBehaviourOnGUI(pass.display, idList, layoutKind, pass.skinMode, instanceID, &InvokeOnGUI, &body);
}

void IMGUIModule::AddGuiBehaviour(BehaviourListNode& node)
{
    // `erase` hands back the following entry, and only a kept entry is stepped over, because an
    // erased iterator can't be advanced.
    for (auto it = m_IdLists.begin(); it != m_IdLists.end();)
        it = FindObjectInInstanceIDMap(it->first) == nullptr ? m_IdLists.erase(it) : std::next(it);
    if (GuiManager* manager = GetGuiManagerPtr())
        manager->AddScriptBehaviour(node);
}

// Bit d of the result stands for display d, so 1 means display 0 alone and 4 would mean display 2
// alone. Display 0 is also the answer when the lookup method or the class is absent.
uint32_t IMGUIModule::GetGuiTargetDisplayMask(void* scriptClass)
{
    const ScriptingMethod& method = GetIMGUIScriptingClasses().getGUITargetAttrValue;
    if (!method || scriptClass == nullptr)
        return 1;
    ManagedMethodCall call(method);
    call.AddObject(Scripting::GetTypeObjectOfClass(static_cast<MonoClass*>(scriptClass)));
    call.AddString("OnGUI");
    MonoObject* exception = nullptr;
    const int32_t mask = call.InvokeInt(&exception);
    // A throw or -1 falls back to display 0. Cast as it is, -1 would set all 32 bits and so select
    // every display.
    return exception != nullptr || mask == -1 ? 1u : static_cast<uint32_t>(mask);
}

// The dispatcher's entry points over the engine assembly.
MonoObject* InvokeStatic(const ScriptingMethod& method, ManagedMethodCall& call)
{
    MonoObject* exception = nullptr;
    // An empty method gives null, the same result as a call that threw nothing, so the wrappers
    // below need no test of their own.
    if (method)
        call.Invoke(&exception);
    return exception;
}

void MakeMasterEventCurrent(int32_t display)
{
    ManagedMethodCall call(GetIMGUIScriptingClasses().makeMasterEventCurrent);
    call.AddInt(display);
    InvokeStatic(call.GetMethod(), call);
}

void BeginGUI(int32_t skinMode, int32_t instanceId, int32_t layoutMode)
{
    ManagedMethodCall call(GetIMGUIScriptingClasses().beginGUI);
    call.AddInt(skinMode);
    call.AddInt(instanceId);
    call.AddInt(layoutMode);
    InvokeStatic(call.GetMethod(), call);
}

void EndGUI(int32_t layoutMode)
{
    ManagedMethodCall call(GetIMGUIScriptingClasses().endGUI);
    call.AddInt(layoutMode);
    InvokeStatic(call.GetMethod(), call);
}

// False means the exception is still unhandled and the caller logs it. That is why an absent
// method must answer false here and can't go through `InvokeStatic`, and why a throw inside the
// handler itself counts as unhandled too.
bool EndGUIFromException(void* exception)
{
    const ScriptingMethod& method = GetIMGUIScriptingClasses().endGUIFromException;
    if (!method)
        return false;
    ManagedMethodCall call(method);
    call.AddObject(static_cast<MonoObject*>(exception));
    MonoObject* thrown = nullptr;
    const bool handled = call.InvokeBool(&thrown);
    return thrown == nullptr && handled;
}

// The arguments are matched by position, so their order has to stay that of the managed method.
// `forceRect` travels as an int, 0 or 1, and only the width and height of the rect are passed.
void* CallWindowDelegate(const GuiWindow& window)
{
    ManagedMethodCall call(GetIMGUIScriptingClasses().callWindowDelegate);
    call.AddObject(static_cast<MonoObject*>(window.windowFunction));
    call.AddInt(window.id);
    call.AddInt(window.callerId);
    call.AddObject(static_cast<MonoObject*>(window.skin));
    call.AddInt(window.forceRect ? 1 : 0);
    call.AddFloat(window.rect.width);
    call.AddFloat(window.rect.height);
    call.AddObject(static_cast<MonoObject*>(window.style));
    // The exception is returned to the caller, so the call itself stays quiet.
    call.SetLogException(false);
    return InvokeStatic(call.GetMethod(), call);
}

void SetMouseMoved()
{
    ManagedMethodCall call(GetIMGUIScriptingClasses().setMouseMoved);
    InvokeStatic(call.GetMethod(), call);
}

void LogGuiException(void* exception, int32_t instanceId)
{
    Scripting::LogException(static_cast<MonoObject*>(exception), instanceId);
}

// Absent hooks and a negative handle both come out as 0, the value that means no reference is
// held.
uint32_t AcquireStrong(void* object)
{
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks == nullptr || hooks->acquireHandle == nullptr)
        return 0;
    const int32_t handle = hooks->acquireHandle(object, kGCHandleStrong);
    return handle < 0 ? 0u : static_cast<uint32_t>(handle);
}

void ReleaseStrong(uint32_t handle)
{
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks != nullptr && hooks->releaseHandle != nullptr)
        hooks->releaseHandle(static_cast<int32_t>(handle));
}

// A script behaviour's pass: Start when needed, then OnGUI through the
// module (MonoBehaviour::DoGUI).
bool ScriptGuiCall(void* behaviour, int32_t layoutMode, int32_t skinMode, int32_t display)
{
    ScriptGuiArguments arguments = {skinMode, display};
    return static_cast<MonoBehaviour*>(behaviour)->DoGUI(layoutMode, &arguments);
}

// Uses the same key as the pass, the instance id. Null once the module is gone.
GuiControlIdList* ScriptIdList(void* behaviour)
{
    return s_Module ? &s_Module->IdListFor(static_cast<MonoBehaviour*>(behaviour)->GetInstanceID()) : nullptr;
}

const GUIStyle* StyleRecord(void* style)
{
    return static_cast<const GUIStyle*>(Scripting::GetCachedNativePointer(static_cast<MonoObject*>(style)));
}

// The owner must be a `MonoBehaviour`, since the cast is unchecked. The entry starts at depth 0,
// and no behaviour is skipped here because the result is always true.
bool DescribeScriptBehaviour(Behaviour& owner, GuiBehaviourEntry& entry, bool& useGUILayout, uint32_t& displayMask)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(owner);
    entry = {0, &behaviour, behaviour.GetInstanceID(), &ScriptGuiCall, &ScriptIdList};
    useGUILayout = behaviour.GetUseGUILayout();
    displayMask = behaviour.GetGuiTargetDisplayMask();
    return true;
}
} // namespace

// May be called again: an existing module is kept, with its id lists, and only the slot and the
// entry points are written anew. `isCursorLocked` is not among the entries filled here.
void InitializeIMGUIScripting()
{
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW(IMGUIModule, kMemEditorGui);
    SetIMGUIModuleInterface(s_Module);
    GuiScriptEntryPoints& entries = GetGuiScriptEntryPoints();
    entries.makeMasterEventCurrent = &MakeMasterEventCurrent;
    entries.beginGUI = &BeginGUI;
    entries.endGUI = &EndGUI;
    entries.endGUIFromException = &EndGUIFromException;
    entries.callWindowDelegate = &CallWindowDelegate;
    entries.setMouseMoved = &SetMouseMoved;
    entries.logException = &LogGuiException;
    entries.acquireStrong = &AcquireStrong;
    entries.releaseStrong = &ReleaseStrong;
    entries.describeScriptBehaviour = &DescribeScriptBehaviour;
    entries.styleRecord = &StyleRecord;
}

void ShutdownIMGUIScripting()
{
    // The entries go first, so nothing can reach `ScriptGuiCall` or `ScriptIdList` through them
    // once the module is deleted. The whole record is reset, `isCursorLocked` included.
    GetGuiScriptEntryPoints() = GuiScriptEntryPoints();
    // The slot is emptied only while it still holds this module; an interface that someone else
    // installed stays.
    if (GetIMGUIModuleInterface() == s_Module)
        SetIMGUIModuleInterface(nullptr);
    ORVEX_DELETE(s_Module, kMemEditorGui);
    // Null lets a later `InitializeIMGUIScripting` make a new module.
    s_Module = nullptr;
}
