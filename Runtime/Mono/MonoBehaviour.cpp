/*
 * Ties a native behaviour to an instance of a managed script class and carries engine events to
 * the script's methods. The script reference leads to a class, the class to a shared cache of
 * method slots and settings, and from these the managed instance is made. AwakeAfterLoad and
 * RegisterActive drive Awake, enabling and the joining of the update lists; UnregisterActive and
 * PrepareForGameObjectDestruction lead back out. Script code may destroy the behaviour at nearly
 * any step, so methods save the instance id and ask IsStillBound before they go on. Start runs
 * once, from a delayed call or the first hook to arrive.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviourEnabledBinding.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptRenderHooks.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/Serialization/ScriptSerializationInfo.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/IMGUIModuleInterface.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
// Start's delayed call: already due, in the fixed-step, frame and
// before-fixed-step passes.
constexpr float kStartDelay = -10.0f;
constexpr uint32_t kStartMode = DelayedCallFixedStep | DelayedCallFrame | DelayedCallBeforeFixedStep;
// The awake after an animation applied values.
constexpr int32_t kAwakeModeAnimationApplied = 0x10;
// The cache's flags: the first switches the update calls and messages off,
// the second still lets such a script get Awake and OnEnable.
constexpr int kMessagesOffFlag = 0;
constexpr int kAwakeDespiteMessagesOffFlag = 1;

const char kOnGUIStripped[] = "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is "
                              "stripped.\n";

// Set as a whole through SetScriptRenderHooks. The entries used below are tested for null first,
// so without them a script's render methods are simply not connected.
ScriptRenderHooks s_RenderHooks;

// "Space.Name", or the name alone without namespace.
CoreString FullClassName(MonoClass* klass)
{
    CoreString name(Scripting::GetClassNamespace(klass));
    if (!name.empty())
        name += ".";
    name += Scripting::GetClassName(klass);
    return name;
}

bool IsScriptableObjectScriptType(int32_t type)
{
    return type == 1 || type == 2;
}

// The flag of the cache; clear without one.
bool CacheFlag(const MonoScriptCache* cache, int flag)
{
    return cache != nullptr && cache->behaviourFlags[flag];
}

// The class's attribute on the method; false when the attribute class is
// missing.
bool MethodHasEngineAttribute(const ScriptingMethod& method, const char* attributeName)
{
    MonoClass* attribute = Scripting::FindClassByAssemblyName("OrvexEngine.dll", "OrvexEngine", attributeName);
    if (attribute == nullptr || !method)
        return false;
    MonoCustomAttrInfo* attributes = g_MonoFunctions.mono_custom_attrs_from_method(method.method);
    if (attributes == nullptr)
        return false;
    // The answer is kept in a local because the attribute info is released before returning.
    const bool has = g_MonoFunctions.mono_custom_attrs_has_attr(attributes, attribute) != 0;
    g_MonoFunctions.mono_custom_attrs_free(attributes);
    return has;
}

// The live script the reference names; never loads.
const MonoScript* LiveScript(const PPtr<MonoScript>& reference)
{
    const Object* object = FindObjectInInstanceIDMap(reference.GetInstanceID());
    // The type is checked before the cast, since an instance id may belong to an object of another
    // kind.
    return object != nullptr && object->IsDerivedFrom(MonoScript::GetTypeStatic())
               ? static_cast<const MonoScript*>(object)
               : nullptr;
}
} // namespace

const ScriptRenderHooks& GetScriptRenderHooks()
{
    return s_RenderHooks;
}

void SetScriptRenderHooks(const ScriptRenderHooks& hooks)
{
    s_RenderHooks = hooks;
}

// Each list node is given this behaviour and lives inside it, which is why RemoveFromLists must
// unlink them before the memory goes.
MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this),
      m_RenderObjectNode(this)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // Objects freed without clean-up (never registered) still let go.
    ReleaseScriptCache();
}

namespace
{
// Every script-visible message reaches the script's own method through the
// class's generic handler; the handler table is built after this.
void PostInitializeMonoBehaviourClass()
{
    MonoBehaviour::RegisterMessageHandler(GetMessageHandler());
}
} // namespace

// The cleanup callback takes back the enabled binding that InitializeClass registers.
ORVEX_IMPLEMENT_CLASS(MonoBehaviour, 114, .initCallback = MonoBehaviour::InitializeClass,
                      .postInitCallback = PostInitializeMonoBehaviourClass,
                      .cleanupCallback = UnregisterMonoBehaviourEnabledBinding)

void MonoBehaviour::InitializeClass()
{
    // Older data names these fields differently.
    RegisterSerializedFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterSerializedFieldRename("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    RegisterMonoBehaviourEnabledBinding();
}
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // The order of these transfers is the stored layout. The class has to be settled between the
    // script reference and the script's fields, as it decides which fields follow.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    if constexpr (TransferFunction::IsReading())
    {
        Object* script =
            ResolveTransferredReference(m_Script.GetInstanceID(), MonoScript::GetTypeStatic(), transfer.GetFlags());
        // An unresolved script clears the class, and TransferScriptFields then returns without
        // touching any field.
        SetScriptClass(script != nullptr ? static_cast<MonoScript*>(script)->GetClass() : nullptr);
    }
    transfer.Transfer(m_Name, "m_Name", kMetaHideInEditor);
    TransferScriptFields(transfer);
}

template<class TransferFunction>
void MonoBehaviour::TransferScriptFields(TransferFunction& transfer)
{
    // The script's own fields follow, on its managed instance, through the
    // commands cached on the class's script cache. A behaviour read from
    // data gets its instance here, before its fields are read (on the
    // loading thread too, which is attached to the runtime); an unusable
    // class is left to the awake, which reports it.
    if (m_ScriptClass == nullptr)
        return;
    MonoObject* instance = Scripting::ScriptingWrapperFor(this);
    if constexpr (TransferFunction::IsReading())
    {
        // A read into a behaviour without an instance (a memory read, a copy)
        // makes it first, so the fields have somewhere to go; behaviours read
        // from files got theirs when they were produced.
        if (instance == nullptr && IsValidScriptType(GetScriptType()))
        {
            MakeScriptInstance(nullptr);
            instance = Scripting::ScriptingWrapperFor(this);
        }
    }
    if (instance == nullptr)
        return;
    // A behaviour with a class always holds that class's cache.
    TransferScriptFieldsOfKind(transfer, instance, m_ScriptClass, GetScriptSerializationInfo(*m_ScriptCache));
}

// --- script, class and cache --------------------------------------------------

bool MonoBehaviour::CanAssignScript(const MonoScript* script) const
{
    if (script == nullptr)
        return true;
    const int32_t newType = script->GetScriptType();
    if (GetGameObjectPtr() == nullptr)
    {
        // Without a game object the current script decides: with none, any type may follow; after
        // a ScriptableObject script, anything but a MonoBehaviour script; otherwise the component
        // rule below applies.
        const MonoScript* current = m_Script.Resolve();
        if (current == nullptr)
            return true;
        if (IsScriptableObjectScriptType(current->GetScriptType()))
            return newType != kScriptTypeMonoBehaviour;
    }
    // A ScriptableObject script cannot go on a component.
    return !IsScriptableObjectScriptType(newType);
}

void MonoBehaviour::SetScript(MonoScript* script)
{
    // The same reference is not enough: a script that now gives a different class than the one
    // held here goes on to get a new instance.
    if (PPtr<MonoScript>(script) == m_Script && (script == nullptr || m_ScriptClass == script->GetClass()))
    {
        // Nothing changes; only a missing class is told.
        if (m_ScriptClass == nullptr)
            SetScriptByClass(nullptr, nullptr);
        return;
    }
    // A refused script is treated like null: the reference is cleared and the instance dropped,
    // instead of the previous script being kept.
    if (!CanAssignScript(script))
        script = nullptr;
    m_Script = PPtr<MonoScript>(script);
    CreateScriptInstance(script != nullptr ? script->GetClass() : nullptr, nullptr);
}

void MonoBehaviour::SetScriptByClass(MonoClass* klass, MonoObject* instance)
{
    if (klass == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "The referenced script on this Behaviour (Game Object '%s') is missing!",
                     gameObject != nullptr ? gameObject->GetName() : "<null>");
        return;
    }
    // When a script is known for the class, its reference is stored and its own class is used, so
    // that the two agree. Otherwise the instance is made from the given class alone.
    if (MonoScript* script = Scripting::FindScriptForClass(klass))
    {
        m_Script = PPtr<MonoScript>(script);
        klass = script->GetClass();
    }
    CreateScriptInstance(klass, instance);
}

void MonoBehaviour::BindLoadedScript(int32_t scriptInstanceID, MonoScript* script)
{
    // The id is stored even when the script is null. AwakeAfterLoad can then look the script up
    // again and create the instance once the class is known.
    m_Script = PPtr<MonoScript>::FromInstanceID(scriptInstanceID);
    MonoClass* klass = script != nullptr ? script->GetClass() : nullptr;
    if (klass == nullptr || g_MonoFunctions.mono_get_root_domain == nullptr)
        return;
    // The loading thread joins the root domain for the instance.
    ScopedThreadAttach attach(g_MonoFunctions.mono_get_root_domain());
    // The class and its cache come first, because MakeScriptInstance takes the class and the
    // script type from them.
    SetScriptClass(klass);
    MakeScriptInstance(nullptr);
}

void MonoBehaviour::SetScriptClass(MonoClass* klass)
{
    // An instance of another class would take this class's fields at this
    // class's offsets (a file whose type record and script reference name
    // different scripts): it goes, and a read makes one of the new class.
    if (klass != m_ScriptClass && GetManagedHandle().Resolve() != nullptr)
        SetCachedScriptingObject(nullptr);
    m_ScriptClass = klass;
    // Follows the class change directly, since the method slots, script type and execution order
    // are all read from the cache.
    AcquireScriptCache(klass);
}

void MonoBehaviour::AcquireScriptCache(MonoClass* klass)
{
    // The hold already owned is kept for an unchanged class. A null class does not stop here, so
    // that the old cache is released below.
    if (m_ScriptCache != nullptr && m_ScriptCache->scriptClass == klass && klass != nullptr)
        return;
    MonoScriptCache* cache = nullptr;
    if (klass != nullptr)
    {
        // The script's own cache carries its settings (execution order); the
        // script is looked up in the map only, so a read never loads.
        const MonoScript* script = LiveScript(m_Script);
        MonoScriptCache* scriptCache = script != nullptr ? script->GetScriptCache() : nullptr;
        // The script's cache serves only if it was built for this very class. Otherwise one is
        // acquired for the class, with the live script's execution order, or 0 when no script is
        // loaded.
        if (scriptCache != nullptr && scriptCache->scriptClass == klass)
        {
            // Takes a hold of this behaviour's own, which ReleaseScriptCache gives back.
            scriptCache->Retain();
            cache = scriptCache;
        }
        else
            cache = MonoScriptCache::Acquire(klass, false, this, script != nullptr ? script->GetExecutionOrder() : 0);
    }
    // The old hold must end before the field is overwritten, or nothing would be left to release
    // it through.
    ReleaseScriptCache();
    m_ScriptCache = cache;
}

void MonoBehaviour::ReleaseScriptCache()
{
    // Runs from CleanupBeforeDestroy and again from the destructor, so a repeated call with the
    // cache already gone has to be harmless.
    MonoScriptCache::ReleaseHeld(m_ScriptCache);
}

void MonoBehaviour::ReleaseScriptInstance()
{
    // The instance goes first, then the cache. No lifecycle method of the script is called from
    // here.
    if (GetManagedHandle().Resolve() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
}

void ReleaseAllScriptInstancesInExecutionOrder()
{
    // Ids are collected instead of pointers, and each is looked up again at its turn, so an object
    // that disappeared while earlier ones were released is skipped.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllObjectsWithInstanceIDs(MonoBehaviour::GetTypeStatic(), ids, true);
    // The stable sort leaves behaviours of equal execution order in the sequence in which they
    // were found.
    std::stable_sort(ids.begin(), ids.end(), &CompareExecutionOrder);
    for (int32_t id : ids)
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        if (!behaviour->IsDestroying())
            behaviour->ReleaseScriptInstance();
    }
}

CoreString MonoBehaviour::GetScriptClassName() const
{
    // The live script's answer comes first. The class held here still gives a name while the
    // script is not loaded, and with neither the name is empty.
    if (const MonoScript* script = LiveScript(m_Script))
        return script->GetScriptClassName();
    return m_ScriptClass != nullptr ? CoreString(Scripting::GetClassName(m_ScriptClass)) : CoreString();
}

CoreString MonoBehaviour::GetScriptFullClassName() const
{
    if (const MonoScript* script = LiveScript(m_Script))
        return script->GetScriptFullClassName();
    return m_ScriptClass != nullptr ? FullClassName(m_ScriptClass) : CoreString();
}

ScriptingMethod MonoBehaviour::GetMethod(int32_t slot) const
{
    // An empty method tests false, so callers can check the result without asking whether there is
    // a cache.
    return m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : ScriptingMethod();
}

int32_t MonoBehaviour::GetScriptType() const
{
    // Without a cache the -1 matches neither ScriptableObject type, so IsScriptableObjectType is
    // false as well.
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : -1;
}

int32_t MonoBehaviour::GetExecutionOrder() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0;
}

bool MonoBehaviour::IsScriptableObjectType() const
{
    return IsScriptableObjectScriptType(GetScriptType());
}

void MonoBehaviour::CreateScriptInstance(MonoClass* klass, MonoObject* instance)
{
    // A registered behaviour leaves its lists, with the old class's methods,
    // before the class changes.
    const bool registered = IsAddedToManager();
    if (registered)
        UnregisterActive();
    SetScriptClass(klass);
    MakeScriptInstance(instance);
    // Only a behaviour that was registered on entry joins again, this time by the new class's
    // methods and execution order.
    if (registered)
        RegisterActive();
}

void MonoBehaviour::MakeScriptInstance(MonoObject* instance)
{
    // The previous instance is dropped before anything is checked, so the early returns below
    // leave the behaviour without one.
    SetCachedScriptingObject(nullptr);
    if (m_ScriptClass == nullptr)
        return;
    const int32_t scriptType = GetScriptType();
    if (!IsValidScriptType(scriptType))
    {
        const CoreString text = GetScriptErrorMessage(scriptType, FullClassName(m_ScriptClass).c_str());
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "%s", text.c_str());
        return;
    }
    // A ScriptableObject script runs only without a game object.
    if (scriptType != kScriptTypeMonoBehaviour && GetGameObjectPtr() != nullptr)
        return;
    // An instance handed in is only connected to this behaviour; no second object is constructed.
    if (instance != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(instance, this);
        return;
    }
    MonoObject* exception = nullptr;
    // Two failures are kept apart here. Without an object there is nothing to attach, so a warning
    // is all that follows; an exception that comes with an object is logged and the instance stays
    // in use.
    if (Scripting::NewObjectForNativeAndConstruct(m_ScriptClass, this, &exception) == nullptr)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "The script behaviour '%s' could not be instantiated!",
                     FullClassName(m_ScriptClass).c_str());
        return;
    }
    if (exception != nullptr)
        Scripting::LogException(exception, GetInstanceID());
}

MonoScript* MonoBehaviour::GetScript() const
{
    return m_Script.Resolve();
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    // Goes through SetScript and its checks, so a script that does not suit this behaviour's game
    // object ends up as no script.
    if (MonoScript* script = source.GetScript())
        SetScript(script);
    else
    {
        // The class alone, as the source has it.
        m_Script = PPtr<MonoScript>();
        CreateScriptInstance(source.m_ScriptClass, nullptr);
    }
}

const char* MonoBehaviour::GetName() const
{
    // On a game object the name is that object's. m_Name is used only without one, although
    // Transfer carries it in both cases.
    return GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        GetGameObjectPtr()->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// --- lifecycle ----------------------------------------------------------------

bool MonoBehaviour::IsStillBound(int32_t instanceID) const
{
    // The caller passes an id saved before script code ran. The map is asked first: once the
    // behaviour is destroyed the id no longer leads to this pointer, and the handle, a part of the
    // object, is then not read. A behaviour that lives on but lost its managed instance counts as
    // unbound too.
    return FindObjectInInstanceIDMap(instanceID) == this && GetManagedHandle().Resolve() != nullptr;
}

MonoObject* MonoBehaviour::CallLifecycleMethod(int32_t slot)
{
    // What comes back is the escaped exception, not the method's result. Null also covers a slot
    // without a method and a behaviour without an instance. Invoke has already logged the
    // exception, so callers need it only as a sign of failure.
    ScriptingMethod method = GetMethod(slot);
    MonoObject* instance = method ? static_cast<MonoObject*>(GetManagedHandle().Resolve()) : nullptr;
    if (instance == nullptr)
        return nullptr;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(instance, method);
    call.SetContext(GetInstanceID());
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    return exception;
}

void MonoBehaviour::CallMethodBySlot(int32_t slot)
{
    // Messages sent this way need an active game object, so a ScriptableObject does not get them.
    // CallLifecycleMethod has no such test and is used where the call must happen regardless.
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    CallLifecycleMethod(slot);
}

void MonoBehaviour::CallAwake()
{
    // Set before any script code runs, so that an Awake which leads back into RegisterActive is
    // not started a second time.
    m_DidAwake = true;
    const int32_t instanceID = GetInstanceID();
    CallLifecycleMethod(kScriptSlotInternalAwake);
    if (!IsStillBound(instanceID))
        return;
    MonoObject* exception = CallLifecycleMethod(kScriptSlotAwake);
    // A throwing Awake switches the behaviour off, provided it still exists. An exception from the
    // internal awake slot is logged but has no such effect.
    if (exception != nullptr && IsStillBound(instanceID))
        SetEnabled(false);
}

void MonoBehaviour::AwakeAfterLoad(int32_t awakeMode)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_ScriptClass == nullptr)
    {
        // A script read after this behaviour knows its class by now.
        const MonoScript* script = LiveScript(m_Script);
        if (script != nullptr && script->GetClass() != nullptr)
            CreateScriptInstance(script->GetClass(), nullptr);
    }
    else if (GetManagedHandle().Resolve() == nullptr)
        CreateScriptInstance(m_ScriptClass, nullptr);
    else if (gameObject != nullptr && GetScriptType() != kScriptTypeMonoBehaviour)
        SetCachedScriptingObject(nullptr); // Made before the game object was read.
    // Comes after the instance has been settled, because GetMessageInterestMask gives 0 for a
    // behaviour without one.
    if (gameObject != nullptr)
        gameObject->UpdateMessageInterest();
    // Without an instance there is no script to call, so only the base class's awake remains.
    if (GetManagedHandle().Resolve() == nullptr)
    {
        Super::AwakeAfterLoad(awakeMode);
        return;
    }
    const int32_t instanceID = GetInstanceID();
    const bool messagesOff = CacheFlag(m_ScriptCache, kMessagesOffFlag);
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // The mode is tested for this one bit, so other bits may be set beside it.
    if ((awakeMode & kAwakeModeAnimationApplied) != 0 && active && !messagesOff)
    {
        CallMethodBySlot(kScriptSlotDidApplyAnimationProperties);
        if (!IsStillBound(instanceID))
            return;
    }
    // The ordinary case: an enabled script on an active object. Returning here keeps the direct
    // calls below for behaviours that get no Awake through registration.
    if (!messagesOff && GetEnabled() && active)
    {
        // Registration runs Awake and OnEnable.
        Super::AwakeAfterLoad(awakeMode);
        return;
    }
    // A disabled behaviour on an active object, a ScriptableObject, or a
    // script whose messages are off but still wants its Awake.
    const bool disabledOnActive = !messagesOff && !m_DidAwake && active;
    const bool scriptableObject = !m_DidAwake && m_ScriptCache != nullptr && !messagesOff && IsScriptableObjectType();
    // With its messages off a script gets nothing from RegisterActive, which returns at once, so
    // its Awake must come from here. A persistent behaviour needs the second cache flag for that;
    // one that is not persistent does not.
    const bool awakeDespiteOff = messagesOff &&
                                 (CacheFlag(m_ScriptCache, kAwakeDespiteMessagesOffFlag) || !IsPersistent()) &&
                                 !m_DidAwake && GetEnabled();
    // For example, a disabled script on an active object with its messages on gets Awake here, and
    // its enable call only later, when it is registered.
    if (disabledOnActive || scriptableObject || awakeDespiteOff)
    {
        CallAwake();
        if (!IsStillBound(instanceID))
            return;
        // RegisterActive makes the enable call for a component once it is enabled. It makes none
        // for these two cases: it returns early when messages are off, and CallMethodBySlot needs
        // a game object.
        if (scriptableObject || awakeDespiteOff)
        {
            CallLifecycleMethod(kScriptSlotEnable);
            if (!IsStillBound(instanceID))
                return;
        }
    }
    Super::AwakeAfterLoad(awakeMode);
}

bool MonoBehaviour::HasStartMethod() const
{
    // Either slot is enough, as CallStartIfNeeded serves both.
    return GetMethod(kScriptSlotStartCoroutine) || GetMethod(kScriptSlotMainCoroutine);
}

void MonoBehaviour::RegisterActive()
{
    if (GetManagedHandle().Resolve() == nullptr || CacheFlag(m_ScriptCache, kMessagesOffFlag))
        return;
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    // The delayed call gives Start to scripts that have no per-frame method. If a hook comes first
    // it runs Start itself, and m_DidStart turns the delayed call into nothing.
    if (HasStartMethod() && !m_DidStart && delayedCalls != nullptr)
        delayedCalls->CallDelayed(&MonoBehaviour::CallStartDelayed, GetInstanceID(), kStartDelay, nullptr, 0.0f,
                                  nullptr, kStartMode);
    // The lists are joined before Awake runs, so if Awake disables the behaviour, UnregisterActive
    // finds the nodes linked and takes them out again.
    AddToManagers();
    // Awake and OnEnable may disable, deactivate or destroy the behaviour.
    const int32_t instanceID = GetInstanceID();
    // The binding is tested first, because the other two conditions read a behaviour that may be
    // gone.
    const auto stillRegistered = [this, instanceID]
    { return IsStillBound(instanceID) && GetEnabled() && IsAddedToManager(); };
    // Separates the first registration from later ones: enabling a script again repeats the enable
    // call but not Awake.
    if (!m_DidAwake)
    {
        CallAwake();
        if (!stillRegistered())
            return;
    }
    if (GetMethod(kScriptSlotEnable))
    {
        CallMethodBySlot(kScriptSlotEnable);
        if (!stillRegistered())
            return;
    }
    // Image effect and audio filter come last, so a script that switched itself off in Awake or in
    // its enable method never connects them.
    AddImageEffect();
    SetAudioFilterEnabled(true);
}

void MonoBehaviour::AddToManagers()
{
    // A script joins only the lists it has a method for. The execution order applies to the three
    // update lists and is not passed on for rendering or GUI.
    const int32_t order = GetExecutionOrder();
    if (GetMethod(kScriptSlotUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kScriptSlotFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kScriptSlotLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    // The IsInList test keeps a node that is already linked from being added twice.
    if (GetMethod(kScriptSlotRenderObject) && !m_RenderObjectNode.IsInList() &&
        s_RenderHooks.addRenderObject != nullptr)
        s_RenderHooks.addRenderObject(m_RenderObjectNode);
    if (GetMethod(kScriptSlotGUI))
    {
        if (IMGUIModuleInterface* gui = GetIMGUIModuleInterface())
        {
            // Read before the node joins the GUI list, so a listed behaviour has its display mask
            // in place.
            m_GuiTargetDisplayMask = gui->GetGuiTargetDisplayMask(m_ScriptClass);
            gui->AddGuiBehaviour(m_GUINode);
        }
        else
            ConsolePrintf("%s", kOnGUIStripped);
    }
}

void MonoBehaviour::RemoveFromLists()
{
    // Unlinks all five nodes without asking which methods the class has, so it also works for a
    // behaviour whose instance is gone.
    BehaviourListManager::RemoveBehaviour(m_UpdateNode);
    BehaviourListManager::RemoveBehaviour(m_FixedUpdateNode);
    BehaviourListManager::RemoveBehaviour(m_LateUpdateNode);
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void MonoBehaviour::UnregisterActive()
{
    // Leaving the lists comes first and happens even without an instance, so that the managers no
    // longer reach a behaviour while its disable methods run.
    RemoveFromLists();
    if (GetManagedHandle().Resolve() != nullptr)
        RemoveImageEffect();
    if (CacheFlag(m_ScriptCache, kMessagesOffFlag))
        return;
    const int32_t instanceID = GetInstanceID();
    // Disable calls go only to a script that had its Awake. The binding is tested before each, as
    // the first method may destroy the behaviour.
    if (m_DidAwake && IsStillBound(instanceID))
        CallLifecycleMethod(kScriptSlotDisable);
    if (m_DidAwake && IsStillBound(instanceID))
        CallLifecycleMethod(kScriptSlotDisableInternal);
    if (!IsStillBound(instanceID))
        return;
    // Cancels a Start that is still waiting. m_DidStart is left alone, so a script whose Start has
    // not run gets a new delayed call at the next registration.
    if (HasStartMethod())
        if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
            delayedCalls->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::CallStartDelayed, nullptr, nullptr);
    SetAudioFilterEnabled(false);
}

void MonoBehaviour::PrepareForGameObjectDestruction()
{
    // A second entry, for instance from the script's own destroy method, is reported and goes no
    // further.
    if (m_Destroying)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    // Set before the script methods run, so that a nested call ends at the check above.
    m_Destroying = true;
    // The destroy method is the counterpart of Awake: a script that never awoke does not get it.
    if (GetManagedHandle().Resolve() == nullptr || !m_DidAwake)
        return;
    const int32_t instanceID = GetInstanceID();
    // A component gets its disable calls from UnregisterActive. For a ScriptableObject they are
    // made here, ahead of the destroy method.
    if (IsScriptableObjectType())
    {
        CallLifecycleMethod(kScriptSlotDisable);
        if (!IsStillBound(instanceID))
            return;
        CallLifecycleMethod(kScriptSlotDisableInternal);
        if (!IsStillBound(instanceID))
            return;
    }
    CallLifecycleMethod(kScriptSlotDestroy);
}

bool MonoBehaviour::WillUnload()
{
    const int32_t instanceID = GetInstanceID();
    const bool scriptableObject =
        m_ScriptCache != nullptr && !CacheFlag(m_ScriptCache, kMessagesOffFlag) && IsScriptableObjectType();
    const bool despiteOff =
        CacheFlag(m_ScriptCache, kMessagesOffFlag) && CacheFlag(m_ScriptCache, kAwakeDespiteMessagesOffFlag);
    // These are the kinds of script that AwakeAfterLoad enables directly, so their disable calls
    // are made directly too. The destroy method is not called on unload.
    if (scriptableObject || despiteOff)
    {
        CallLifecycleMethod(kScriptSlotDisable);
        if (IsStillBound(instanceID))
            CallLifecycleMethod(kScriptSlotDisableInternal);
    }
    // False means that the script destroyed the behaviour or dropped its instance during these
    // calls, or that it had no instance to begin with.
    return IsStillBound(instanceID);
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    // A record left linked would point at a freed behaviour.
    StopAllCoroutines();
    RemoveFromLists();
    // The filter made by GetAudioCustomFilter belongs to this behaviour. The pointer is cleared
    // even when the audio module is absent, so no later call can use it.
    if (m_AudioFilter != nullptr)
    {
        if (AudioModuleInterface* audio = GetAudioModuleInterface())
            audio->DestroyCustomFilter(m_AudioFilter);
        m_AudioFilter = nullptr;
    }
    ReleaseScriptCache();
    Super::CleanupBeforeDestroy();
}

uint32_t MonoBehaviour::GetMessageInterestMask() const
{
    if (m_ScriptCache == nullptr || GetManagedHandle().Resolve() == nullptr)
        return 0;
    uint32_t mask = 0;
    ScriptMessageList& messages = GetMessageList();
    for (uint32_t i = 0; i < messages.Size(); ++i)
    {
        const ScriptMessageId& message = *messages[i];
        const int32_t index = message.GetMessageIndex();
        // Methods of messages sit behind the fixed slots, at kScriptFixedSlotCount plus the
        // message index. A negative index would land among the fixed slots, so it is ruled out
        // before the lookup.
        if (!message.IsScriptVisible() || !message.IsInterestMaskMessage() || index < 0 ||
            !GetMethod(kScriptFixedSlotCount + index))
            continue;
        // Indices wrap around: index 0 and index kMaxInterestMaskMessages both set bit 0. A set
        // bit therefore says that at least one of the messages sharing it has a method, not which
        // one.
        mask |= 1u << (uint32_t(index) % kMaxInterestMaskMessages);
    }
    return mask;
}

// --- Start and the per-frame hooks ---------------------------------------------

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_DidStart)
        return;
    // Marked before the calls, so a Start that throws, or that leads to another hook of this
    // behaviour, is not run again.
    m_DidStart = true;
    const int32_t instanceID = GetInstanceID();
    // The main coroutine goes first, and if it destroys the behaviour the start coroutine is not
    // looked up any more.
    if (ScriptingMethod main = GetMethod(kScriptSlotMainCoroutine))
    {
        CallMethodWithArgument(main, nullptr);
        if (!IsStillBound(instanceID))
            return;
    }
    if (ScriptingMethod start = GetMethod(kScriptSlotStartCoroutine))
        CallMethodWithArgument(start, nullptr);
}

int32_t MonoBehaviour::CallStartDelayed(Object* behaviour, void*)
{
    // The cast holds because RegisterActive queues this callback with the id of a MonoBehaviour.
    static_cast<MonoBehaviour*>(behaviour)->CallStartIfNeeded();
    return 1;
}

void MonoBehaviour::UpdateHook()
{
    CallUpdateMethod(kScriptSlotUpdate);
}

void MonoBehaviour::FixedUpdateHook()
{
    CallUpdateMethod(kScriptSlotFixedUpdate);
}

void MonoBehaviour::LateUpdateHook()
{
    CallUpdateMethod(kScriptSlotLateUpdate);
}

void MonoBehaviour::CallUpdateMethod(int32_t slot)
{
    // Tested on every call, not only at registration: ReleaseScriptInstance drops the instance
    // without unlinking the nodes.
    if (CacheFlag(m_ScriptCache, kMessagesOffFlag) || GetManagedHandle().Resolve() == nullptr)
        return;
    // Start may destroy this behaviour.
    const int32_t instanceID = GetInstanceID();
    // Start has to come before the script's first update, even if the delayed call has not been
    // reached yet.
    CallStartIfNeeded();
    if (!IsStillBound(instanceID))
        return;
    CallMethodBySlot(slot);
}

void MonoBehaviour::RenderObjectHook()
{
    // The messages flag needs no test here, since RegisterActive returns before linking the render
    // node of such a script.
    if (GetManagedHandle().Resolve() == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    CallStartIfNeeded();
    if (IsStillBound(instanceID))
        CallMethodBySlot(kScriptSlotRenderObject);
}

void MonoBehaviour::AddImageEffect()
{
    ScriptingMethod method = GetMethod(kScriptSlotRenderImage);
    GameObject* gameObject = GetGameObjectPtr();
    if (!method || gameObject == nullptr || s_RenderHooks.addImageFilter == nullptr)
        return;
    // The two attributes are looked up once, when the effect is added, and not for each rendered
    // image.
    s_RenderHooks.addImageFilter(*gameObject, *this, &MonoBehaviour::OnRenderImageCallback,
                                 MethodHasEngineAttribute(method, "ImageEffectOpaque"),
                                 MethodHasEngineAttribute(method, "ImageEffectTransformsToLDR"));
}

void MonoBehaviour::RemoveImageEffect()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The method is looked up in the current cache, so this has to run before the class changes.
    // CreateScriptInstance unregisters first for that reason.
    if (!GetMethod(kScriptSlotRenderImage) || gameObject == nullptr || s_RenderHooks.removeImageFilter == nullptr)
        return;
    s_RenderHooks.removeImageFilter(*gameObject, *this, &MonoBehaviour::OnRenderImageCallback);
}

void MonoBehaviour::OnRenderImageCallback(Object& owner, Object* source, Object* destination)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(owner);
    if (CacheFlag(behaviour.m_ScriptCache, kMessagesOffFlag) || behaviour.GetManagedHandle().Resolve() == nullptr)
        return;
    const int32_t instanceID = behaviour.GetInstanceID();
    behaviour.CallStartIfNeeded();
    if (!behaviour.IsStillBound(instanceID))
        return;
    // Looked up only after Start has run, since script code may have changed the class and with it
    // the cache.
    ScriptingMethod method = behaviour.GetMethod(kScriptSlotRenderImage);
    if (!method)
        return;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(
        static_cast<MonoObject*>(behaviour.GetManagedHandle().Resolve()), method);
    call.SetContext(instanceID);
    // The arguments are added in the order of the method's parameters: source, then destination.
    call.AddObject(Scripting::ScriptingWrapperFor(source));
    call.AddObject(Scripting::ScriptingWrapperFor(destination));
    // No exception is requested, because Invoke logs it under this behaviour's id and there is no
    // caller to pass it to.
    call.Invoke(nullptr);
}

bool MonoBehaviour::DoGUI(int32_t layoutKind, void* moduleArguments)
{
    ScriptingMethod method = GetMethod(kScriptSlotGUI);
    IMGUIModuleInterface* gui = GetIMGUIModuleInterface();
    if (!method || gui == nullptr || GetManagedHandle().Resolve() == nullptr)
        return false;
    const int32_t instanceID = GetInstanceID();
    CallStartIfNeeded();
    // The instance is fetched after Start, which may have replaced it or destroyed the behaviour;
    // in the latter case the result is false and no GUI method runs.
    MonoObject* instance = IsStillBound(instanceID) ? static_cast<MonoObject*>(GetManagedHandle().Resolve()) : nullptr;
    if (instance == nullptr)
        return false;
    return gui->CallBehaviourOnGUI(layoutKind, moduleArguments, m_GUIState, method.method, instance, instanceID);
}

void* MonoBehaviour::GetAudioCustomFilter()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr)
        return nullptr;
    // The filter is made on first demand and kept until CleanupBeforeDestroy. The method and the
    // active game object are required only for making it; an existing filter is returned without
    // these tests.
    if (m_AudioFilter == nullptr)
    {
        const GameObject* gameObject = GetGameObjectPtr();
        if (!GetMethod(kScriptSlotAudioFilterRead) || gameObject == nullptr || !gameObject->IsActive())
            return nullptr;
        m_AudioFilter = audio->CreateCustomFilter(*this);
    }
    return m_AudioFilter;
}

void* MonoBehaviour::GetAudioFilterDSP() const
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    // Looks up what is there and makes no filter, so null is an ordinary answer.
    return audio != nullptr && m_AudioFilter != nullptr ? audio->GetCustomFilterDSPIfAny(m_AudioFilter) : nullptr;
}

void MonoBehaviour::SetAudioFilterEnabled(bool enabled)
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr)
        return;
    // Enabling makes the filter's DSP when it has none yet.
    if (void* filter = enabled ? GetAudioCustomFilter() : m_AudioFilter)
    {
        // Disabling takes m_AudioFilter as it is and asks only for an existing DSP, so switching
        // off a script that never had a filter makes nothing. Bypass is the reverse of enabled:
        // enabling passes false.
        void* dsp = enabled ? audio->GetCustomFilterDSP(filter) : audio->GetCustomFilterDSPIfAny(filter);
        if (dsp != nullptr)
            audio->SetCustomFilterBypass(dsp, !enabled);
    }
}
