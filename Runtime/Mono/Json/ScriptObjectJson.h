#pragma once

// JSON text of script (managed) objects: ToJson writes the serializable fields
// of an object, FromJson makes a new object of a class (its parameterless
// constructor run) and fills it, FromJsonOverwrite fills an existing one;
// fields whose members are missing keep their values. Parsing, its error
// texts and the rendering are those of JsonSerialization.h.
//
// The fields come from the script-field serializer: per class, the command
// list of transfer kind 8 (kScriptTransferJsonWrite) or 9
// (kScriptTransferJsonRead), each command moving one field through the
// stream (JsonFieldCommands.h). InitializeJsonSerializationModule installs
// SetManagedFieldTransfer at scripting start-up; without it script objects
// transfer no fields (ToJson gives "{}").
//
// The text is parsed in situ, so `text` is the caller's own UTF-8 copy.
//
// Threading: main thread, attached to the scripting domain; the documents
// live on its temporary allocator.
//
// InitializeScripting runs InitializeJsonSerializationModule before the
// script-field tables are built: it registers the kind-8 and kind-9 table
// builders and the cache builder with the script-field serializer and
// installs SetManagedFieldTransfer; CleanupScripting removes them. The
// JsonUtility internal calls (Bindings/JsonUtilityBindings.h) register through
// the JSON module's entry (kModuleJsonSerialization);
// tests/Runtime/Mono/JsonCheck runs a game script's calls from outside
// (JsonScriptCheck).

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoObject MonoObject;
class JSONRead;
class JSONWrite;
class TransferBase;

namespace JsonSerialization
{
// Runs the class's command list of `kind` on `object` with `stream` (a
// JSONWrite for kind 8, a JSONRead for kind 9).
typedef void (*ManagedFieldTransfer)(TransferBase& stream, int32_t kind, MonoObject* object, MonoClass* klass);
void SetManagedFieldTransfer(ManagedFieldTransfer transfer);
ManagedFieldTransfer GetManagedFieldTransfer();

void WriteManagedObject(JSONWrite& writer, MonoObject* object, MonoClass* klass);
void ReadManagedObject(JSONRead& reader, MonoObject* object, MonoClass* klass);

// Null leaves `text` untouched; otherwise it is replaced.
void ToJson(MonoObject* object, CoreString& text, bool prettyPrint, TransferFlags flags);
// Null with `error` set when the text is refused.
MonoObject* FromJson(CoreString& text, MonoClass* klass, CoreString& error, TransferFlags flags);
bool FromJsonOverwrite(CoreString& text, MonoObject* object, CoreString& error, TransferFlags flags);
} // namespace JsonSerialization
