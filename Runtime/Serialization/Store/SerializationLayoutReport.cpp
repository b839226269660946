#include "Runtime/Serialization/Store/SerializationLayoutReport.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"

void ReportSerializationLayoutMismatch(int32_t persistentTypeID, int64_t bytesRead, int64_t expectedBytes,
                                       Object* object)
{
    int read = static_cast<int>(bytesRead);
    int expected = static_cast<int>(expectedBytes);
    CoreString message;
    CoreString scriptName;
    if (persistentTypeID == kMonoBehaviourPersistentTypeID)
    {
        const ScriptLayoutHooks& hooks = GetScriptLayoutHooks();
        // A behaviour whose class was not found reads only its own fields:
        // the shorter read is no layout change, and the missing class has
        // its own line.
        if (object != nullptr && hooks.isScriptClassMissing != nullptr && hooks.isScriptClassMissing(*object))
            return;
        bool known = object != nullptr && hooks.getScriptFullClassName != nullptr &&
                     hooks.getScriptFullClassName(*object, scriptName);
        if (!known)
            scriptName.clear();
        CoreString which = known ? FormatString("probably %s?", scriptName.c_str()) : CoreString("script unknown or not yet loaded");
        message = FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes "
                         "but expected %d bytes)\nDid you #ifdef ORVEX_EDITOR a section of your serialized "
                         "properties in any of your scripts?",
                         which.c_str(), read, expected);
    }
    else
    {
        const RuntimeTypeRecord* type =
            HasTypeRegistry() ? GetTypeRegistry().FindTypeByPersistentTypeID(persistentTypeID) : nullptr;
        if (type != nullptr)
            message = FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                             type->className, read, expected);
        else
            message = FormatString("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but "
                             "expected %d bytes)",
                             persistentTypeID, read, expected);
    }
    ORVEX_ERROR("%s", message.c_str());
    // A read past the stored data (reported above as a corrupted file) is a
    // script with more serialized fields than the data holds: say which.
    if (persistentTypeID == kMonoBehaviourPersistentTypeID && read > expected && !scriptName.empty())
    {
        // The game object's name; a behaviour not on one yet names its class.
        const char* owner = object->GetName();
        const CoreString on = owner != nullptr && owner[0] != '\0' && std::strcmp(owner, object->GetClassName()) != 0
                                  ? FormatString(" on '%s'", owner)
                                  : CoreString();
        ORVEX_ERROR("The behaviour%s with script class '%s' reads %d bytes, its stored data holds %d: the script "
                    "has serialized fields the data does not.",
                    on.c_str(), scriptName.c_str(), read, expected);
    }
}
