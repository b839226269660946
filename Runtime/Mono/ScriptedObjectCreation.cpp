/*
 * Turns script requests for game objects and components into calls on the object model's lifecycle
 * hooks. The by-name path hands the text straight to its hook. The by-type path first sorts the
 * managed class: a MonoBehaviour subclass travels as the MonoBehaviour engine type plus its script
 * class, while another class must match a registered engine type by name. In both, a null
 * component means a refusal, and the error text the hook filled in goes to the log.
 */
#include "Runtime/Mono/ScriptedObjectCreation.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

GameObject* CreateGameObjectFromScript(const char* name)
{
    // The null entry ends the list, so a further component has to go before it.
    static const char* const kComponents[] = {"Transform", nullptr};
    return GetObjectLifecycleHooks().createGameObject(CoreString(name != nullptr ? name : "New Game Object"),
                                                      kComponents);
}

Component* AddComponentFromScriptByName(GameObject& gameObject, const char* className)
{
    CoreString error(kMemString);
    Component* component = GetObjectLifecycleHooks().addComponentByClassName(gameObject, className, &error);
    if (component == nullptr)
        ORVEX_REPORT_TEXT(kLogModeLog, gameObject.GetInstanceID(), error.c_str());
    return component;
}

Component* AddComponentFromScriptByType(GameObject& gameObject, MonoObject* systemType)
{
    // Taken before the add, because afterwards the reference may no longer be usable and the id is
    // what the object can be looked up by.
    const int32_t context = gameObject.GetInstanceID();
    MonoClass* klass = Scripting::ClassFromSystemType(systemType);
    ORVEX_REPORT_RETURN(klass != nullptr, kLogModeWarning, context, nullptr, "AddComponent asking for invalid type");

    MonoClass* monoBehaviourClass = GetCoreScriptingClasses().monoBehaviour;
    const RuntimeTypeRecord* type = nullptr;
    MonoClass* scriptClass = nullptr;
    // With no MonoBehaviour class loaded this check lets the class through; IsSubclassOf then
    // answers false for the null base, and the class is treated as an engine type.
    ORVEX_REPORT_RETURN(monoBehaviourClass == nullptr || klass != monoBehaviourClass, kLogModeError, context, nullptr,
                        "AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                        "MonoBehaviour and add it instead.");
    if (Scripting::IsSubclassOf(klass, monoBehaviourClass))
    {
        MonoManager* manager = GetMonoManagerPtr();
        // The script object has to exist before the component does: BindScriptClass asks the
        // manager for the same class when it gives the new behaviour its script.
        if (manager == nullptr || manager->FindOrCreateScript(klass) == nullptr)
            return nullptr;
        type = &MonoBehaviour::GetTypeStatic();
        scriptClass = klass;
    }
    else
    {
        const char* className = Scripting::GetClassName(klass);
        // The class name carries no namespace, so a managed class is paired with an engine type by
        // its short name alone.
        type = HasTypeRegistry() ? FindTypeByName(className) : nullptr;
        ORVEX_REPORT_RETURN(type != nullptr, kLogModeWarning, context, nullptr,
                            "AddComponent asking for \"%s\" which is not a Orvex engine type.", className);
    }

    CoreString error(kMemString);
    Component* component = GetObjectLifecycleHooks().addComponentByType(gameObject, *type, scriptClass, &error);
    if (component == nullptr && !error.empty())
    {
        // The add path may have destroyed the game object.
        GameObject* stillThere = PPtr<GameObject>::FromInstanceID(context).Resolve();
        ORVEX_REPORT_TEXT(kLogModeLog, stillThere != nullptr ? context : 0, error.c_str());
    }
    return component;
}
