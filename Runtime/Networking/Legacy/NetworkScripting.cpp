// The scripts' side of network views over the scripting runtime.
#include "Runtime/Networking/Legacy/NetworkScripting.h"

#include <cstring>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/StringCompressor.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkRPC.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

using orvexrak::BitStream;

namespace
{
// Connects scripted methods to the networking: it packs the managed arguments of a call into a bit
// stream, finds and runs the method for an arriving call, and lets scripts serialize a view's
// state. The declared parameter types steer the work: DeclaredType maps a managed class to a kind,
// and the kind picks the wire form in WriteValue and ReadValue, which must mirror each other. No
// type tags travel, so the receiver reads by its own declaration. InstallNetworkScripting plugs in
// the call handler and the state serializer, and UninstallNetworkScripting takes them out again.
enum ValueKind
{
    kKindUnsupported,
    kKindBool,
    kKindByte,
    kKindInt,
    kKindFloat,
    kKindString,
    kKindVector3,
    kKindQuaternion,
    kKindViewID,
    kKindPlayer,
    kKindInfo,
    kKindArray,
};

// A declared parameter: its class, kind and, for an array, the element's.
struct ParameterType
{
    MonoClass* klass = nullptr;
    ValueKind kind = kKindUnsupported;
    // Set together with elementClass for arrays of supported elements; otherwise it keeps this
    // default.
    ValueKind element = kKindUnsupported;
    MonoClass* elementClass = nullptr;
};

// The managed NetworkMessageInfo as it lies: time stamp, sender, view id.
struct ManagedMessageInfo
{
    double timeStamp;
    int32_t sender;
    uint32_t viewID[3];
};
// 8 + 4 + 3 * 4 = 24 leaves no room for padding. ValueSlot is just as large, so ReadValue can copy
// the whole struct into a slot.
static_assert(sizeof(ManagedMessageInfo) == 24, "the managed message info is 24 bytes");

ManagedMessageInfo ToManaged(const NetworkMessageInfo& info)
{
    // Level prefix, index, type is also the word order SerializeManagedValue uses for a view id;
    // the two must agree.
    return ManagedMessageInfo{
        info.timeStamp, info.sender, {info.viewID.GetLevelPrefix(), info.viewID.GetIndex(), info.viewID.GetType()}};
}

ValueKind KindOfClass(MonoClass* klass)
{
    // Needed before the table search: if a lookup there yielded null, a null class would match
    // that entry and get its kind.
    if (klass == nullptr)
        return kKindUnsupported;
    const struct
    {
        MonoClass* klass;
        ValueKind kind;
    } table[] = {
        {g_MonoFunctions.mono_get_boolean_class(), kKindBool},
        {g_MonoFunctions.mono_get_byte_class(), kKindByte},
        {g_MonoFunctions.mono_get_int32_class(), kKindInt},
        {g_MonoFunctions.mono_get_single_class(), kKindFloat},
        {g_MonoFunctions.mono_get_string_class(), kKindString},
        {Scripting::FindEngineClass("Vector3"), kKindVector3},
        {Scripting::FindEngineClass("Quaternion"), kKindQuaternion},
        {Scripting::FindEngineClass("NetworkViewID"), kKindViewID},
        {Scripting::FindEngineClass("NetworkPlayer"), kKindPlayer},
        {Scripting::FindEngineClass("NetworkMessageInfo"), kKindInfo},
    };
    // Compares class identity, so a class that merely derives from a listed one, or an enum over
    // int, ends up unsupported.
    for (const auto& entry : table)
        if (entry.klass == klass)
            return entry.kind;
    return kKindUnsupported;
}

// The bytes of one array element on the wire; 0 for kinds arrays cannot hold.
uint32_t ElementSize(ValueKind kind)
{
    // The same sizes serve single values: WriteValue copies this many bytes out of the boxed
    // object, and ReadValue takes a non-zero size as the sign of a plain value. Strings, message
    // infos and arrays give 0 and need their own branches.
    switch (kind)
    {
    case kKindBool:
    case kKindByte:
        return 1;
    case kKindInt:
    case kKindFloat:
    case kKindPlayer:
        return 4;
    // Both are three 4-byte fields, which ConvertElement handles word by word.
    case kKindViewID:
    case kKindVector3:
        return 12;
    case kKindQuaternion:
        return 16;
    default:
        return 0;
    }
}

ParameterType DeclaredType(MonoMethod* method, int index)
{
    ParameterType type;
    type.klass = Scripting::ClassFromType(Scripting::GetMethodParams(method, index));
    if (MonoClass* element = Scripting::GetArrayElementClass(type.klass))
    {
        const ValueKind elementKind = KindOfClass(element);
        // For int[] the size is 4, so the kind becomes array with int elements. For string[] it is
        // 0, so the kind stays unsupported while klass is still set for the error message.
        if (ElementSize(elementKind) != 0)
        {
            type.kind = kKindArray;
            type.element = elementKind;
            type.elementClass = element;
        }
        return type;
    }
    type.kind = KindOfClass(type.klass);
    return type;
}

CoreString ClassTypeName(MonoClass* klass)
{
    // Accepts a null class, so the mismatch message can be formatted even when a type could not be
    // resolved.
    return klass != nullptr ? Scripting::GetTypeName(Scripting::GetClassType(klass)) : CoreString("null");
}

const char* GameObjectName(NetworkView& view)
{
    GameObject* gameObject = view.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// --- Array elements, field by field little-endian ---------------------------

void PutWord(uint8_t* out, uint32_t word)
{
    // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01 on any host.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(word >> (8 * i));
}

// The inverse of PutWord. It builds the word by shifts, so neither host byte order nor the
// alignment of `in` matters.
uint32_t GetWord(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// One array element between its managed layout and the wire: fields of 4
// bytes lie as host words in managed memory, bool and byte as bytes.
void ConvertElement(ValueKind kind, const uint8_t* from, uint8_t* to, bool toWire)
{
    const uint32_t size = ElementSize(kind);
    // Single bytes have no byte order, so both directions are the same. A bool is brought to 0 or
    // 1, whatever non-zero value it held.
    if (size == 1)
    {
        to[0] = kind == kKindBool ? uint8_t(from[0] != 0) : from[0];
        return;
    }
    // The remaining sizes, 4, 12 and 16, are multiples of 4, so a quaternion takes the steps 0, 4,
    // 8 and 12. The host side goes through memcpy because the byte pointers promise no alignment.
    for (uint32_t at = 0; at < size; at += 4)
    {
        uint32_t word;
        if (toWire)
        {
            std::memcpy(&word, from + at, 4);
            PutWord(to + at, word);
        }
        else
        {
            word = GetWord(from + at);
            std::memcpy(to + at, &word, 4);
        }
    }
}

// --- Writing and reading one value -------------------------------------------

// Storage of one value in its managed layout: big enough for any kind, and
// it stays where it is until the call that reads it returns.
struct ValueSlot
{
    // 24 bytes fit the largest content, the managed message info, and the alignment suits its
    // double.
    alignas(8) uint8_t bytes[24];
};

template<class T, class Serialize>
void SerializeAs(uint8_t* data, Serialize serialize)
{
    // Works on a typed local, which avoids reading raw bytes through a foreign type. Copying back
    // is what delivers the value when the packer reads; when it writes, the bytes go back to the
    // caller's buffer.
    T value;
    std::memcpy(&value, data, sizeof(T));
    serialize(value);
    std::memcpy(data, &value, sizeof(T));
}

// A value of one of the array element kinds, in its managed layout at
// `data`, through the packer in either direction (a read stores into it).
void SerializeManagedValue(BitstreamPacker& packer, ValueKind kind, uint8_t* data)
{
    switch (kind)
    {
    case kKindBool:
    {
        // A C++ bool must hold 0 or 1, so the raw byte is tested rather than copied into it.
        bool value = data[0] != 0;
        packer.SerializeBool(value);
        data[0] = uint8_t(value);
        break;
    }
    case kKindByte:
        SerializeAs<char>(data, [&](char& value) { packer.SerializeChar(value); });
        break;
    // A player is handled as its single int, so on the wire it looks the same as an int.
    case kKindInt:
    case kKindPlayer:
        SerializeAs<int32_t>(data, [&](int32_t& value) { packer.SerializeInt(value); });
        break;
    case kKindFloat:
        SerializeAs<float>(data, [&](float& value) { packer.SerializeFloat(value); });
        break;
    case kKindVector3:
        SerializeAs<Vector3f>(data, [&](Vector3f& value) { packer.SerializeVector3(value); });
        break;
    case kKindQuaternion:
        SerializeAs<Quaternionf>(data, [&](Quaternionf& value) { packer.SerializeQuaternion(value); });
        break;
    case kKindViewID:
    {
        // The packer works on a NetworkViewID, so the three managed words are turned into one and
        // taken apart again afterwards. This keeps a packed id in the same form as in the call
        // header.
        uint32_t words[3];
        std::memcpy(words, data, 12);
        NetworkViewID value = NetworkViewID::FromWords(words[0], words[1], words[2]);
        packer.SerializeViewID(value);
        const uint32_t read[3] = {value.GetLevelPrefix(), value.GetIndex(), value.GetType()};
        std::memcpy(data, read, 12);
        break;
    }
    default:
        break;
    }
}

void WriteValue(BitstreamPacker& packer, const ParameterType& type, MonoObject* argument)
{
    BitStream& stream = packer.GetStream();
    if (type.kind == kKindString)
    {
        // The cast holds because PackRPCParameters has already compared the argument's class with
        // the declared one. The same goes for the array cast below.
        WriteRPCString(stream, Scripting::StringToUTF8(reinterpret_cast<MonoString*>(argument)));
        return;
    }
    if (type.kind == kKindArray)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(argument);
        const uintptr_t count = Scripting::GetArrayLength(array);
        // The element count goes first, as the receiver can't know it otherwise. An int[] of 3
        // travels as the count 3 and then 12 bytes.
        int32_t wireCount = int32_t(count);
        packer.SerializeInt(wireCount);
        const uint32_t size = ElementSize(type.element);
        // The step between elements in managed memory is asked from the runtime, while `size` is
        // the step on the wire. The two are kept apart so that neither has to equal the other.
        const int32_t managedSize = Scripting::GetArrayElementSize(type.elementClass);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_initialized(count * size);
        for (uintptr_t i = 0; i < count; ++i)
            ConvertElement(type.element,
                           reinterpret_cast<const uint8_t*>(Scripting::GetArrayElementPtr(array, i, managedSize)),
                           bytes.data() + i * size, true);
        // An empty array is just its count of 0. ReadValue skips the bytes under the same
        // condition, which keeps both ends in step.
        if (!bytes.empty())
            packer.SerializeBytes(reinterpret_cast<char*>(bytes.data()), uint32_t(bytes.size()));
        return;
    }
    ValueSlot copy;
    // Strings and arrays are done above, and PackRPCParameters has refused unsupported kinds and
    // message infos, so the size is not 0 here. Working on a copy keeps the packer from writing
    // into the caller's boxed object.
    std::memcpy(copy.bytes, g_MonoFunctions.mono_object_unbox(argument), ElementSize(type.kind));
    SerializeManagedValue(packer, type.kind, copy.bytes);
}

// Reads one value into the call; false when the bits run out or the value
// cannot be made.
bool ReadValue(BitstreamPacker& packer, const ParameterType& type, const NetworkMessageInfo& info, ValueSlot& slot,
               ManagedMethodCall& call)
{
    BitStream& stream = packer.GetStream();
    if (ElementSize(type.kind) != 0)
    {
        // Clears the slot, so that a read which fails midway leaves no leftover stack bytes in it.
        std::memset(slot.bytes, 0, sizeof(slot.bytes));
        SerializeManagedValue(packer, type.kind, slot.bytes);
        // The slot's address goes into the call, which is why the caller owns the slots and keeps
        // them until the method has run.
        return packer.HasReadOk() && call.AddStruct(slot.bytes);
    }
    switch (type.kind)
    {
    case kKindString:
    {
        // Null means that the text could not be decoded or made; the call then fails like one with
        // mismatched parameters.
        MonoString* text = ReadRPCString(stream);
        return text != nullptr && call.AddManagedString(text);
    }
    case kKindInfo:
    {
        // Takes no bits from the stream: the sender omits this parameter, and it is filled from
        // what the receiver knows about the call.
        const ManagedMessageInfo managed = ToManaged(info);
        std::memcpy(slot.bytes, &managed, sizeof(managed));
        return call.AddStruct(slot.bytes);
    }
    case kKindArray:
    {
        int32_t count = 0;
        packer.SerializeInt(count);
        // DeclaredType guarantees a non-zero size for arrays. The test below works in 64 bits
        // because 32 could wrap: 0x20000000 ints need 2^34 bits, which would become 0 and pass.
        // For 5 ints it asks for 5 * 4 * 8 = 160 unread bits.
        const uint32_t size = ElementSize(type.element);
        // The remote count is believed only when its bytes are there.
        if (!packer.HasReadOk() || count < 0 || uint64_t(count) * size * 8 > stream.GetNumberOfUnreadBits())
            return false;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(uint32_t(count) * size);
        if (!bytes.empty())
            packer.SerializeBytes(reinterpret_cast<char*>(bytes.data()), uint32_t(bytes.size()));
        if (!packer.HasReadOk())
            return false;
        // The managed array is made only after its bytes have been read, so a short stream costs
        // no managed allocation.
        MonoArray* array = Scripting::NewArray(type.elementClass, uintptr_t(count));
        if (array == nullptr)
            return false;
        const int32_t managedSize = Scripting::GetArrayElementSize(type.elementClass);
        for (int32_t i = 0; i < count; ++i)
            ConvertElement(type.element, bytes.data() + uint32_t(i) * size,
                           reinterpret_cast<uint8_t*>(Scripting::GetArrayElementPtr(array, uintptr_t(i), managedSize)),
                           false);
        return call.AddArray(array);
    }
    default:
        return false;
    }
}

// --- Finding the method --------------------------------------------------------

enum FindResult
{
    kNotInScript,
    kFound,
    kFindError,
};

FindResult FindRPCMethod(NetworkView& view, Component& component, const char* name, ScriptingMethod& found)
{
    // Both walks over the components already pass over non-scripts, but the cast below depends on
    // this, so it is tested here too.
    if (!component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        ORVEX_REPORT(kLogModeError, view.GetInstanceID(),
                     "RPC call failed because the observed object is not a script.");
        return kFindError;
    }
    MonoBehaviour& script = static_cast<MonoBehaviour&>(component);
    MonoClass* klass = script.GetScriptClass();
    found = klass != nullptr ? Scripting::FindMethodInClass(klass, name, -1, Scripting::kMethodInstanceOnly)
                             : ScriptingMethod();
    if (!found)
    {
        // With a live instance the method is simply absent, and the search may go on to the next
        // script. Without one the script did not load, so whether it has the method can't be told,
        // and the search ends with an error.
        if (script.GetInstance() != nullptr)
            return kNotInScript;
        ORVEX_REPORT(kLogModeError, view.GetInstanceID(),
                     "RPC call failed because the script couldn't be loaded. The function was '%s'.", name);
        return kFindError;
    }
    // A method of the right name without the attribute ends the whole search. Later scripts are
    // not tried, even if they declare a valid one.
    if (!Scripting::MethodHasAttribute(found.method, Scripting::FindEngineClass("RPC")))
    {
        ORVEX_REPORT(kLogModeError, view.GetInstanceID(),
                     "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to "
                     "add the RPC attribute in front of the function declaration",
                     name, script.GetScriptClassName().c_str());
        return kFindError;
    }
    return kFound;
}

// --- Packing ---------------------------------------------------------------------

bool PackRPCParameters(NetworkView& view, const char* name, MonoMethod* method, MonoArray* arguments, BitStream& stream,
                       bool write)
{
    const int declared = Scripting::GetMethodParamCount(method);
    const int supplied = int(Scripting::GetArrayLength(arguments));
    const int32_t context = view.GetInstanceID();
    // One argument fewer is allowed for now, because a trailing message info is filled in by the
    // receiver. Whether the gap really is such a parameter is settled in the loop.
    if (supplied != declared && supplied != declared - 1)
    {
        ORVEX_REPORT(kLogModeError, context,
                     "Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc "
                     "declaration. Expected %d but got %d parameters.",
                     name, declared, supplied);
        return false;
    }
    // The final false makes the packer write; UnpackAndInvokeRPC passes true to read.
    BitstreamPacker packer(stream, nullptr, nullptr, 0, false);
    for (int i = 0; i < declared; ++i)
    {
        const ParameterType type = DeclaredType(method, i);
        // Reached only when one argument is missing, at the last parameter. For (int, string,
        // NetworkMessageInfo) with 2 arguments, i = 2 finds the info kind and the call is
        // complete; any other kind there is an error.
        if (i == supplied)
        {
            if (type.kind == kKindInfo)
                return true;
            ORVEX_REPORT(kLogModeError, context,
                         "Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC "
                         "declaration. Expected %d but got %d parameters.",
                         name, declared, supplied);
            return false;
        }
        MonoObject* argument = Scripting::GetArrayElementObject(arguments, uintptr_t(i));
        // Must come before the class lookup, and null has no wire form here, not even for strings
        // and arrays.
        if (argument == nullptr)
        {
            ORVEX_REPORT(kLogModeError, context, "Sending RPC failed because '%s' parameter %d was null", name, i);
            return false;
        }
        MonoClass* given = Scripting::GetObjectClass(argument);
        // The classes must be identical, with no conversion: a byte for an int parameter is
        // refused. The receiver reads by declared type, so a different width would shift
        // everything after it.
        if (given != type.klass)
        {
            ORVEX_REPORT(kLogModeError, context,
                         "Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' "
                         "but got '%s'",
                         name, i, ClassTypeName(type.klass).c_str(), ClassTypeName(given).c_str());
            return false;
        }
        // This also refuses a message info that the caller supplies explicitly; that parameter has
        // to be left out.
        if (type.kind == kKindUnsupported || type.kind == kKindInfo)
        {
            ORVEX_REPORT(kLogModeError, context, "Sending RPC failed because '%s' parameter %d (%s) is not supported.",
                         name, i, ClassTypeName(type.klass).c_str());
            return false;
        }
        // With `write` false the checks above still run but no bits are added, so a second script
        // can be checked without doubling the arguments.
        if (write)
            WriteValue(packer, type, argument);
    }
    return true;
}

// --- Invoking --------------------------------------------------------------------

// Whether the method ran without an exception.
bool UnpackAndInvokeRPC(MonoBehaviour& script, const ScriptingMethod& method, BitStream& stream,
                        const NetworkMessageInfo& info)
{
    MonoObject* instance = script.GetInstance();
    const int declared = Scripting::GetMethodParamCount(method.method);
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(instance, method);
    call.SetContext(script.GetInstanceID());
    // Kept in this frame so that the addresses handed to the call are still valid when Invoke
    // runs.
    ValueSlot slots[ScriptingArguments::kMaxArguments];
    BitstreamPacker packer(stream, nullptr, nullptr, 0, true);
    // Tested before the loop, because the parameter index is also the index into `slots`.
    bool ok = instance != nullptr && declared <= int(ScriptingArguments::kMaxArguments);
    // Reads in declaration order, the order PackRPCParameters wrote, and stops at the first
    // failure, after which the stream position means nothing.
    for (int i = 0; ok && i < declared; ++i)
        ok = ReadValue(packer, DeclaredType(method.method, i), info, slots[i], call);
    // Nothing has been invoked yet, so a mismatch leaves the script untouched.
    if (!ok)
    {
        ORVEX_REPORT(kLogModeError, script.GetInstanceID(),
                     "Failed to invoke arriving RPC method because the parameters didn't match the function "
                     "declaration. '%s' of '%s'.",
                     Scripting::GetMethodName(method.method), script.GetScriptClassName().c_str());
        return false;
    }
    if (!Scripting::HasCurrentDomain())
    {
        ORVEX_REPORT(kLogModeError, script.GetInstanceID(), "Thread is not attached to scripting runtime");
        return false;
    }
    MonoObject* exception = nullptr;
    MonoObject* returned = call.Invoke(&exception);
    // False tells InvokeCall to try the next script, just as a parameter mismatch does.
    if (exception != nullptr)
        return false;
    // An RPC method may be written as a coroutine: calling it only yields the enumerator, which
    // has to be started on the script for the body to run.
    script.StartCoroutineIfEnumerator(method, returned);
    return true;
}

// Holds no state of its own. Packing and invoking both walk the components by index, so the order
// of the scripts on the object decides which one comes first.
class MonoNetworkScripting : public NetworkRPCScripting
{
public:
    bool PackCall(NetworkView& view, const char* name, BitStream& stream, void* arguments) override
    {
        GameObject* gameObject = view.GetGameObjectPtr();
        bool packed = false;
        bool failed = false;
        // With no game object or no loaded runtime the walk is skipped, and the call ends in the
        // report of a missing function below.
        if (gameObject != nullptr && IsMonoLoaded())
            for (uint32_t i = 0; i < gameObject->GetComponentCount() && !failed; ++i)
            {
                Component* component = gameObject->GetComponentPtrAtIndex(i);
                if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
                    continue;
                ScriptingMethod method;
                const FindResult result = FindRPCMethod(view, *component, name, method);
                // FindRPCMethod has already reported the reason, so nothing is added here.
                if (result == kFindError)
                    return false;
                if (result == kNotInScript)
                    continue;
                // The first script writes; the others only check.
                if (!PackRPCParameters(view, name, method.method, static_cast<MonoArray*>(arguments), stream, !packed))
                    failed = true;
                // From now on `write` is false. If a later script declares the method with other
                // parameters, the call fails although the first script's bits are already in the
                // stream, so on false the caller must discard the stream, as NetworkView does.
                packed = true;
            }
        if (failed)
            return false;
        if (!packed)
        {
            ORVEX_REPORT(kLogModeError, view.GetInstanceID(),
                         "RPC call failed because the function '%s' does not exist in the any script attached to'%s'",
                         name, GameObjectName(view));
            return false;
        }
        return true;
    }

    void InvokeCall(NetworkView& view, const char* name, BitStream& stream, const NetworkMessageInfo& info) override
    {
        GameObject* gameObject = view.GetGameObjectPtr();
        // The stream arrives past the header, so this position, not 0, is where each attempt has
        // to start.
        const uint32_t start = stream.GetReadOffset();
        bool found = false;
        if (gameObject != nullptr && IsMonoLoaded())
            for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Component* component = gameObject->GetComponentPtrAtIndex(i);
                if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
                    continue;
                ScriptingMethod method;
                const FindResult result = FindRPCMethod(view, *component, name, method);
                if (result == kFindError)
                    return;
                if (result == kNotInScript)
                    continue;
                found = true;
                // An earlier script may have consumed some arguments before failing, so the next
                // one starts again at the first.
                stream.SetReadOffset(start);
                // One successful run ends the call, so at most one script completes it. If the
                // parameters don't fit or the method throws, the walk goes on.
                if (UnpackAndInvokeRPC(static_cast<MonoBehaviour&>(*component), method, stream, info))
                    return;
            }
        // Covers only the case that no script has the method; parameter mismatches are reported
        // where they occur.
        if (!found)
            ORVEX_REPORT(kLogModeError, view.GetInstanceID(),
                         "RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
                         GameObjectName(view));
    }

    void SendNetworkInstantiateMessage(GameObject& root, const NetworkMessageInfo& info) override
    {
        if (IsMonoLoaded())
            SendToHierarchy(root, info);
    }

private:
    static void SendToHierarchy(GameObject& gameObject, const NetworkMessageInfo& info)
    {
        // An object's own scripts come first, then each child with its whole subtree, which gives
        // the hierarchy order the interface promises.
        for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
                continue;
            MonoBehaviour& script = static_cast<MonoBehaviour&>(*component);
            // A script that failed to load is reported and passed over, so the rest of the
            // hierarchy still gets the message.
            if (script.GetInstance() == nullptr)
            {
                ORVEX_REPORT(kLogModeError, gameObject.GetInstanceID(),
                             "Network instantiated object, %s, has a missing script component attached",
                             gameObject.GetName());
                continue;
            }
            // The message is optional, and scripts without the method are passed over without a
            // report.
            ScriptingMethod method = script.GetMethod(kScriptSlotNetworkInstantiate);
            if (method)
            {
                // With no bits to read, the method can take no parameters or just the message
                // info, which needs none. Any other parameter is reported as a mismatch, and the
                // walk goes on.
                BitStream empty;
                UnpackAndInvokeRPC(script, method, empty, info);
            }
        }
        Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
        if (transform == nullptr)
            return;
        for (uint32_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
                SendToHierarchy(*child, info);
    }
};

// A static object without owner; the installed pointer refers to it, and UninstallNetworkScripting
// recognises its own installation by this address.
MonoNetworkScripting gMonoScripting;

// "OnSerializeNetworkView" (stream[, info]) with a BitStream bound to the
// packer for the call only.
void SerializeScript(Component& component, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    if (!IsMonoLoaded())
        return;
    // The cast is unchecked, so callers must pass a script component.
    MonoBehaviour& script = static_cast<MonoBehaviour&>(component);
    MonoObject* instance = script.GetInstance();
    // A script that did not load yields an empty method, which leads to the silent return below.
    ScriptingMethod method =
        instance != nullptr ? script.GetMethod(kScriptSlotSerializeNetworkView) : ScriptingMethod();
    MonoClass* streamClass = Scripting::FindEngineClass("BitStream");
    MonoClassField* pointerField = streamClass != nullptr ? Scripting::GetClassField(streamClass, "m_Ptr") : nullptr;
    if (!method || pointerField == nullptr)
        return;
    MonoObject* stream = Scripting::NewObject(streamClass);
    if (stream == nullptr)
        return;
    // Writes the packer's address straight into the managed object at the offset of m_Ptr. The
    // field has to be pointer-sized, and the packer belongs to the caller.
    void** pointer =
        reinterpret_cast<void**>(reinterpret_cast<char*>(stream) + Scripting::GetFieldOffset(pointerField));
    *pointer = &packer;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(instance, method);
    call.SetContext(script.GetInstanceID());
    call.AddObject(stream);
    // Declared outside the condition so that it still exists when Invoke uses its address.
    ManagedMessageInfo managed = ToManaged(info);
    // The info is passed only to a method that declares two parameters; the shorter form gets just
    // the stream.
    if (Scripting::GetMethodParamCount(method.method) == 2)
        call.AddStruct(&managed);
    call.Invoke(nullptr);
    // The script must not keep the stream: a kept one has no packer.
    *pointer = nullptr;
}
} // namespace

void InstallNetworkScripting()
{
    // Call arguments and view state are separate hooks, so both must be set for scripts to take
    // full part.
    SetNetworkRPCScripting(&gMonoScripting);
    NetworkView::SetScriptSerializer(&SerializeScript);
}

void UninstallNetworkScripting()
{
    // Each hook is cleared only if it is still the one installed here, so a replacement set in the
    // meantime stays in place. Calling this twice does no harm.
    if (GetNetworkRPCScripting() == &gMonoScripting)
        SetNetworkRPCScripting(nullptr);
    if (NetworkView::GetScriptSerializer() == &SerializeScript)
        NetworkView::SetScriptSerializer(nullptr);
}

// The text goes through the kit's string compressor, so its length in bits depends on the content
// and only ReadRPCString can step over it. Both must pass the same final argument to the
// compressor.
void WriteRPCString(BitStream& stream, const CoreString& text)
{
    if (text.size() > BitstreamPacker::kMaxStringCharacters - 1)
        ORVEX_ERROR("Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
    orvexrak::StringCompressor::Instance()->EncodeString(text.c_str(), BitstreamPacker::kMaxStringCharacters, &stream,
                                                         0);
}

MonoString* ReadRPCString(BitStream& stream)
{
    dynamic_array<char> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(BitstreamPacker::kMaxStringCharacters + 1);
    // A failed decode returns null, which ReadValue turns into a failed call, so the contents of
    // the uninitialized buffer are never used.
    if (!orvexrak::StringCompressor::Instance()->DecodeString(buffer.data(), BitstreamPacker::kMaxStringCharacters + 1,
                                                              &stream, 0))
        return nullptr;
    return Scripting::NewStringUTF8(buffer.data());
}
