// Developer tool: prints the engine's built-in messages in construction
// order, one table row each: | "name" | parameter type | script parameter
// class | options | index |. Classes are written `Class`, a type that is
// never registered as "unregistered", no type or class as "none".

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

int main()
{
    InitializeCore();
    // Construction order, before numbering sorts the list.
    ScriptMessageList& list = GetMessageList();
    uint32_t count = list.Size();
    ScriptMessageId** order =
        static_cast<ScriptMessageId**>(ORVEX_MALLOC(kMemDefault, sizeof(ScriptMessageId*) * (count + 1)));
    for (uint32_t i = 0; i < count; ++i)
        order[i] = list[i];

    if (!InitializeObjectModel())
        return 1;

    for (uint32_t i = 0; i < count; ++i)
    {
        const ScriptMessageId* message = order[i];
        const RuntimeTypeRecord* type = message->GetParameterType();
        char typeText[128];
        if (type == nullptr)
            std::snprintf(typeText, sizeof(typeText), "none");
        else if (type->persistentTypeID < 0 && std::strcmp(type->className, "[UNREGISTERED]") == 0)
            std::snprintf(typeText, sizeof(typeText), "unregistered");
        else
            std::snprintf(typeText, sizeof(typeText), "`%s`", type->className);
        char classText[128];
        const char* scriptClass = message->GetScriptParameterClassName();
        if (scriptClass == nullptr)
            std::snprintf(classText, sizeof(classText), "none");
        else
            std::snprintf(classText, sizeof(classText), "\"%s\"", scriptClass);
        std::printf("| \"%s\" | %s | %s | %u | %d |\n", message->GetName(), typeText, classText, message->GetOptions(),
                    message->GetMessageIndex());
    }

    ORVEX_FREE(kMemDefault, order);
    CleanupObjectModel();
    return 0;
}
