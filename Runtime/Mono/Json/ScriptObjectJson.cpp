/*
 * Wraps the JSON streams around one installed function pointer that moves the fields of a script
 * object. Writing runs that function on a JSONWrite and then renders the collected result as text.
 * Both ways of reading parse first, so refused text neither creates nor changes an object; they
 * then run the function on the reader and release it.
 */
#include "Runtime/Mono/Json/ScriptObjectJson.h"

#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"

namespace
{
JsonSerialization::ManagedFieldTransfer s_FieldTransfer = nullptr;
}

namespace JsonSerialization
{
void SetManagedFieldTransfer(ManagedFieldTransfer transfer)
{
    s_FieldTransfer = transfer;
}

ManagedFieldTransfer GetManagedFieldTransfer()
{
    return s_FieldTransfer;
}

void WriteManagedObject(JSONWrite& writer, MonoObject* object, MonoClass* klass)
{
    if (s_FieldTransfer != nullptr)
        s_FieldTransfer(writer, kScriptTransferJsonWrite, object, klass);
}

void ReadManagedObject(JSONRead& reader, MonoObject* object, MonoClass* klass)
{
    if (s_FieldTransfer != nullptr)
        s_FieldTransfer(reader, kScriptTransferJsonRead, object, klass);
}

void ToJson(MonoObject* object, CoreString& text, bool prettyPrint, TransferFlags flags)
{
    if (object == nullptr)
        return;
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(object);
    // The extra flag is added for writing only; both readers get the caller's flags unchanged.
    JSONWrite writer(flags | kTransferSkipOwnerReference);
    WriteManagedObject(writer, object, klass);
    writer.OutputToString(text, prettyPrint);
}

MonoObject* FromJson(CoreString& text, MonoClass* klass, CoreString& error, TransferFlags flags)
{
    JSONRead* reader = ParseObject(flags, text.MutableData(), true, error);
    if (reader == nullptr)
        return nullptr;
    // Made only after the parse succeeded, so refused text never runs a script constructor.
    MonoObject* object = Scripting::CreateObjectAndConstructLogged(klass);
    if (object == nullptr)
    {
        // Interfaces and open generic classes have no instances.
        error = FormatString("Cannot create an object of type '%s'.", Scripting::GetClassName(klass));
        // The reader already exists here, so this early return has to release it too.
        ReleaseReader(reader);
        return nullptr;
    }
    ReadManagedObject(*reader, object, klass);
    ReleaseReader(reader);
    return object;
}

bool FromJsonOverwrite(CoreString& text, MonoObject* object, CoreString& error, TransferFlags flags)
{
    // The class comes from the instance, so an object of a derived class is filled with that
    // class's command list.
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(object);
    JSONRead* reader = ParseObject(flags, text.MutableData(), true, error);
    if (reader == nullptr)
        return false;
    ReadManagedObject(*reader, object, klass);
    ReleaseReader(reader);
    return true;
}
} // namespace JsonSerialization
