// The transport's internal calls and the module's registration: the
// configuration records scripts fill (ConnectionConfigInternal,
// HostTopologyInternal, GlobalConfigInternal, ConnectionSimulatorConfig:
// each keeps its native record in the wrapper's first field) and the static
// NetworkTransport calls over the library. The table is registered as one,
// from the module's internal-call entry, in its fixed order.
//
// Conventions: a setter without its record raises NullReferenceException
// "GetRef"; a NetworkTransport call reaches the library through
// TransportHostManager::Get, which raises without a library (the calls that
// work before Init say so). A byte array travels with its size: a size above
// the array's length is refused (BadMessage, logged with the call's name),
// and a receive reads at most the array's length.

#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/Networking/Transport/WebSocketHost.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
// The script side's simulator values; the player's transport does not
// simulate.
struct ConnectionSimulatorRecord
{
    // In the order Simulator_Ctor fills them: outgoing minimum, outgoing average, incoming
    // minimum, incoming average.
    int32_t values[4];
    float loss;
};

// An unnamed enum gives the limit as a compile-time constant that compares directly with the sizes
// below.
enum
{
    // The full size of each path array in ConnectionConfig, terminator included, so the longest
    // path that fits is 1023 bytes. SetPath's template parameter spells out the same 1024, and the
    // two must change together.
    kPathLimit = 1024,
};

// Shared by AddSceneId and GetNextSceneId. It belongs to the process and not to the library: both
// calls work before Init, and the Shutdown binding does not set it back to 1.
int s_SceneIdCounter = 1;

// Writes the error byte only when the caller gave a place for it, so a null pointer is allowed
// here.
void Report(uint8_t* error, TransportError value)
{
    if (error != nullptr)
        *error = value;
}

// Get raises when there is no library, but the raise does not leave the native function: control
// comes back here with null. Each caller therefore has to test the result and return a neutral
// value (0, false, -1, null or kNoEvent) before the exception shows up on the script side.
TransportHostManager* Library()
{
    return TransportHostManager::Get();
}

// The bytes of a script array and whether `size` fits it (logged and
// refused with BadMessage otherwise).
const uint8_t* CheckedArray(const char* call, MonoArray* array, int size, uint8_t* error)
{
    // A null array counts as length 0, so it is refused together with any positive size and
    // accepted with size 0.
    uintptr_t length = array != nullptr ? Scripting::GetArrayLength(array) : 0;
    // The sign is tested before the cast because the comparison is unsigned. For an array of 100
    // bytes, size 100 passes and size 101 is logged and refused.
    if (size > 0 && static_cast<uintptr_t>(size) > length)
    {
        // The call name comes from the caller, so the log shows which script call was refused and
        // not this helper.
        NetworkLog(kLogModeError, "%s: size {%d} is greater than the array's length {%d}", call, size,
                   static_cast<int>(length));
        // The only place that sets the error for a refused size. The callers just return false
        // afterwards and rely on the byte being written here.
        Report(error, kTransportBadMessage);
        return nullptr;
    }
    // An empty array has no element 0 to point at, so it gives null as well. Null thus has two
    // meanings, refused or nothing to send, and the callers tell them apart by testing size > 0.
    // The last argument of GetArrayElementPtr is the element size, one byte.
    return array != nullptr && length != 0
               ? reinterpret_cast<const uint8_t*>(Scripting::GetArrayElementPtr(array, 0, 1))
               : nullptr;
}

// A receive buffer: at most the array's length.
uint8_t* ReceiveArray(MonoArray* array, int* size)
{
    // As in CheckedArray, a null array has length 0, but here no error is reported: the size is
    // cut down to what the array can hold.
    uintptr_t length = array != nullptr ? Scripting::GetArrayLength(array) : 0;
    // The size is changed through the pointer so that the caller passes the corrected value on to
    // the library. With a 1024-byte array, 2000 becomes 1024, -1 becomes 1024 and 500 stays 500.
    if (*size < 0 || static_cast<uintptr_t>(*size) > length)
        *size = static_cast<int>(length);
    // A null pointer is returned only when the length is 0, and the size has then been set to 0
    // too, so the library never gets a null buffer with a positive size.
    return length != 0 ? reinterpret_cast<uint8_t*>(Scripting::GetArrayElementPtr(array, 0, 1)) : nullptr;
}

// ---- ConnectionSimulatorConfig

void Simulator_Ctor(MonoObject* self, int32_t outMin, int32_t outAverage, int32_t inMin, int32_t inAverage,
                    float loss)
{
    // Without a wrapper there is nowhere to keep the record, so this is tested before anything is
    // allocated.
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    // The inner braces fill the array in parameter order and the last value goes to the loss
    // field. Reordering the record's fields would change what lands where without a compile error
    // for the four integers.
    ConnectionSimulatorRecord* record = new ConnectionSimulatorRecord{{outMin, outAverage, inMin, inAverage}, loss};
    // From here on the wrapper owns the record; Simulator_Dispose is what frees it.
    Scripting::SetCachedNativePointer(self, record);
}

// Frees the record that Simulator_Ctor stored. A wrapper without a record is a quiet return and
// not an exception, so a second Dispose does nothing.
void Simulator_Dispose(MonoObject* self)
{
    auto* record = static_cast<ConnectionSimulatorRecord*>(Bindings::GetNativePointer(self));
    if (record == nullptr)
        return;
    // The field is cleared before the delete, so the wrapper is not left pointing at freed memory
    // and the next Dispose finds null.
    Scripting::SetCachedNativePointer(self, nullptr);
    delete record;
}

// ---- ConnectionConfigInternal

void Config_InitWrapper(MonoObject* self)
{
    // Only a missing wrapper raises here. A wrapper that has no record yet is the normal case,
    // which is why GetOwnedRef is not used in this call.
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    // Running InitWrapper again on the same object replaces its record, and the old one is freed
    // first so it does not leak. On the first run the field is null and delete does nothing.
    delete static_cast<ConnectionConfig*>(Bindings::GetNativePointer(self));
    Scripting::SetCachedNativePointer(self, new ConnectionConfig());
}

// Returns what the record's AddChannel gives for the new channel. The quality of service arrives
// as a 32-bit value and is stored through a byte, so it has to lie in 0 to 255 to keep its
// meaning. A 0 is also returned when the record is missing, but then an exception is pending.
uint8_t Config_AddChannel(MonoObject* self, int32_t qos)
{
    ConnectionConfig* config = Bindings::GetOwnedRef<ConnectionConfig>(self);
    return config != nullptr ? config->AddChannel(static_cast<uint8_t>(qos)) : 0;
}

// Reads back the quality of service of one channel. The range test is made here and raises to the
// script, so the record's GetChannel is reached only with an index that exists.
int32_t Config_GetChannel(MonoObject* self, int32_t index)
{
    ConnectionConfig* config = Bindings::GetOwnedRef<ConnectionConfig>(self);
    if (config == nullptr)
        return 0;
    // The negative test has to come before the cast to unsigned below. With three channels,
    // indices 0 to 2 are accepted, while 3 and -1 raise.
    if (index < 0 || index >= config->GetChannelCount())
    {
        Scripting::RaiseManagedException("System", "IndexOutOfRangeException",
                                         "requested channel greater than channel size");
        // The raise returns to native code, so a value is still needed; the script sees the
        // exception and not this 0.
        return 0;
    }
    return config->GetChannel(static_cast<uint32_t>(index));
}

// The count that bounds Config_GetChannel. A missing record raises through GetOwnedRef and gives
// 0.
int32_t Config_GetChannelSize(MonoObject* self)
{
    ConnectionConfig* config = Bindings::GetOwnedRef<ConnectionConfig>(self);
    return config != nullptr ? config->GetChannelCount() : 0;
}

// Packet size does not go through SetField because the record may refuse the value.
bool Config_InitPacketSize(MonoObject* self, uint16_t value)
{
    ConnectionConfig* config = Bindings::GetOwnedRef<ConnectionConfig>(self);
    if (config == nullptr)
        return false;
    if (!config->SetPacketSize(value))
    {
        // Any refusal by SetPacketSize is reported with this one text. The exception type is part
        // of what scripts can catch, so changing it changes behaviour for them.
        Scripting::RaiseManagedException("System", "IndexOutOfRangeException", "PacketSize is too small");
        return false;
    }
    return true;
}

// One setter per field, with the field's width.
template <class Record, class T, T Record::*Field>
void SetField(MonoObject* self, T value)
{
    // Record, value type and member are template arguments, so every instantiation is a separate
    // plain function taking the object and the value, and its address can stand in the call table.
    // The value type has to match the width the script side declares, since the runtime calls
    // through an untyped pointer. When the record is missing GetOwnedRef raises and gives null,
    // and nothing is written.
    if (Record* record = Bindings::GetOwnedRef<Record>(self))
        record->*Field = value;
}

// Written out instead of using SetField because the script passes a bool while the field is given
// a plain 1 or 0.
void Config_InitUsePlatformSpecificProtocols(MonoObject* self, bool value)
{
    if (ConnectionConfig* config = Bindings::GetOwnedRef<ConnectionConfig>(self))
        config->m_UsePlatformSpecificProtocols = value ? 1 : 0;
}

// Written out because the script passes a signed 32-bit value and the field takes it as unsigned;
// the cast keeps the bits.
void Config_InitAcksType(MonoObject* self, int32_t value)
{
    if (ConnectionConfig* config = Bindings::GetOwnedRef<ConnectionConfig>(self))
        config->m_AcksType = static_cast<uint32_t>(value);
}

// A path of more than 1023 bytes returns 1024 and changes nothing.
template <char (ConnectionConfig::*Field)[1024]>
int32_t SetPath(MonoObject* self, MonoString* path)
{
    // One body serves the three certificate and key paths, with the field chosen by the template
    // argument. A missing record also returns 0, the success value, but with the exception raised
    // by GetOwnedRef.
    ConnectionConfig* config = Bindings::GetOwnedRef<ConnectionConfig>(self);
    if (config == nullptr)
        return 0;
    Bindings::StringArgument text(path);
    // Tested before the field is touched, so a refused path leaves the earlier one whole. The
    // comparison includes equality to keep one byte for the terminator: 1023 bytes are stored,
    // 1024 are refused.
    if (text.Get().size() >= kPathLimit)
        return kPathLimit;
    char* field = config->*Field;
    // Clearing the whole field does two jobs: it supplies the terminator, which the copy below
    // does not bring along, and it removes the tail of a longer earlier path. Without it, storing
    // "/b" over "/old.pem" would leave "/bld.pem".
    std::memset(field, 0, kPathLimit);
    // The length is in bytes of the converted text, not in script characters, so a path with
    // non-ASCII letters may reach the limit sooner than its character count suggests.
    std::memcpy(field, text.c_str(), text.Get().size());
    return 0;
}

// Releases the record made by Config_InitWrapper and leaves the wrapper empty. A setter called
// afterwards finds no record and raises.
void Config_Dispose(MonoObject* self)
{
    auto* config = static_cast<ConnectionConfig*>(Bindings::GetNativePointer(self));
    if (config == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    delete config;
}

// ---- HostTopologyInternal

void Topology_InitWrapper(MonoObject* self, MonoObject* defaultConfig, int32_t count)
{
    // Tested before the configuration is read, so a missing wrapper is reported whatever the
    // second argument holds.
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    // A missing configuration object and one that has no record are treated alike: both give null
    // here and raise nothing.
    ConnectionConfig* config =
        defaultConfig != nullptr ? static_cast<ConnectionConfig*>(Bindings::GetNativePointer(defaultConfig)) : nullptr;
    // Stands in when the caller gave no usable configuration. It is a local that is gone after
    // this call, so HostTopology must take its configuration by value and not keep a reference to
    // the argument.
    ConnectionConfig defaults;
    // A repeated InitWrapper frees the topology made before; on a fresh wrapper this deletes null
    // and does nothing.
    delete static_cast<HostTopology*>(Bindings::GetNativePointer(self));
    Scripting::SetCachedNativePointer(
        self, new HostTopology(config != nullptr ? *config : defaults, static_cast<uint16_t>(count)));
}

// Two wrappers are involved and both must have their records. The topology is resolved first, and
// a failure returns before the second lookup, so at most one exception is raised. The result is
// the value the topology gives for the added configuration, cut to 16 bits.
uint16_t Topology_AddSpecialConnectionConfigWrapper(MonoObject* self, MonoObject* config)
{
    HostTopology* topology = Bindings::GetOwnedRef<HostTopology>(self);
    if (topology == nullptr)
        return 0;
    ConnectionConfig* special = Bindings::GetOwnedRef<ConnectionConfig>(config);
    if (special == nullptr)
        return 0;
    return static_cast<uint16_t>(topology->AddSpecialConnectionConfig(*special));
}

// Frees only the topology record. The wrappers of the configurations that were passed to it keep
// their own records and are disposed separately.
void Topology_Dispose(MonoObject* self)
{
    auto* topology = static_cast<HostTopology*>(Bindings::GetNativePointer(self));
    if (topology == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    delete topology;
}

// ---- GlobalConfigInternal

void Global_InitWrapper(MonoObject* self)
{
    // Same pattern as the other InitWrapper calls: raise without a wrapper, otherwise free any
    // earlier record and store a new one.
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    delete static_cast<GlobalConfig*>(Bindings::GetNativePointer(self));
    Scripting::SetCachedNativePointer(self, new GlobalConfig());
}

// Counterpart of Global_InitWrapper; safe to repeat because the field is null after the first run.
void Global_Dispose(MonoObject* self)
{
    auto* config = static_cast<GlobalConfig*>(Bindings::GetNativePointer(self));
    if (config == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    delete config;
}

// ---- NetworkTransport: the library

void InitWithNoParameters()
{
    // Called on the class and not through Library(), which would raise because no library exists
    // yet. Null means that no configuration was supplied.
    TransportHostManager::Init(nullptr);
}

void InitWithParameters(MonoObject* config)
{
    // A null object, or one without a record, reaches Init as null, so such a call acts exactly
    // like InitWithNoParameters and does not raise here.
    GlobalConfig* record = config != nullptr ? static_cast<GlobalConfig*>(Bindings::GetNativePointer(config)) : nullptr;
    TransportHostManager::Init(record);
}

// Goes to the class directly, so this binding does not itself raise when there is no library.
void Shutdown()
{
    TransportHostManager::Shutdown();
}

// The object is not looked at: every call answers with a new, default-constructed string.
MonoString* GetAssetId(MonoObject*)
{
    return Bindings::NewString(CoreString());
}

int32_t AddSceneId(int32_t id)
{
    if (id > s_SceneIdCounter)
    {
        s_SceneIdCounter = id + 1;
        return id + 1;
    }
    return id;
}

// Hands out the current value and then steps the counter, so consecutive calls give 1, 2, 3 when
// nothing else has moved it.
int32_t GetNextSceneId()
{
    return s_SceneIdCounter++;
}

// Shared answer for six script calls: the current incoming and outgoing message amounts, the sent,
// received and remote received packet rates, and the network I/O time. It does not ask for the
// library, so these calls do not raise before Init.
int32_t AlwaysZero()
{
    return 0;
}

// Static, so scripts can ask before Init without an exception.
bool GetIsStarted()
{
    return TransportHostManager::IsStarted();
}

// Reads the configuration held by the running library and not a script's GlobalConfigInternal
// record, so it needs Init first.
int32_t GetMaxPacketSize()
{
    TransportHostManager* library = Library();
    return library != nullptr ? library->GetConfig().m_MaxPacketSize : 0;
}

// The time stamp itself is static and needs no instance. Library() is asked only so that a call
// without a library raises like its neighbours. The result is the same 32 bits seen as signed, so
// compare two stamps by their difference.
int32_t GetNetworkTimestamp()
{
    return Library() != nullptr ? static_cast<int32_t>(TransportHostManager::GetNetworkTimestamp()) : 0;
}

// Takes no host and no error byte: a missing library is the only failure this call reports itself,
// as an exception with a result of 0.
int32_t GetIncomingPacketDropCountForAllHosts()
{
    TransportHostManager* library = Library();
    return library != nullptr ? library->GetIncomingPacketDropCountForAllHosts() : 0;
}

int32_t GetIncomingPacketCountForAllHosts()
{
    TransportHostManager* library = Library();
    return library != nullptr ? library->GetIncomingPacketCountForAllHosts() : 0;
}

// The last argument is part of the script signature and must stay in the parameter list, but its
// value is not passed on.
void SetPacketStat(int32_t direction, int32_t type, int32_t messages, int32_t)
{
    if (TransportHostManager* library = Library())
        library->SetPacketStat(direction, type, messages);
}

// ---- NetworkTransport: hosts

HostTopology* TopologyOf(MonoObject* topology)
{
    // Gives null both for a missing object and for one without a record, and raises nothing. The
    // callers decide: AddHostOn raises, while the WebSocket calls hand the null to the library.
    return topology != nullptr ? static_cast<HostTopology*>(Bindings::GetNativePointer(topology)) : nullptr;
}

// The port is passed at its full 32 bits here, whereas AddHostOn cuts it to 16.
int32_t AddWsHostWrapper(MonoObject* topology, MonoString* ip, int32_t port)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return -1;
    // Holds the converted address, and the pointer from c_str is taken from it, so it has to live
    // until the library call is done. A null script string is passed as a null pointer, the same
    // as the call without an address, and not as empty text.
    Bindings::StringArgument text(ip);
    return library->AddWebSocketHost(TopologyOf(topology), text.IsNull() ? nullptr : text.c_str(), port);
}

// Equivalent to AddWsHostWrapper with a null address.
int32_t AddWsHostWrapperWithoutIp(MonoObject* topology, int32_t port)
{
    TransportHostManager* library = Library();
    return library != nullptr ? library->AddWebSocketHost(TopologyOf(topology), nullptr, port) : -1;
}

// Common path of the two AddHost wrappers. The library is tested before the topology, so a script
// that makes both mistakes is told about the missing library. On both failures -1 is returned
// instead of a host id.
int32_t AddHostOn(MonoObject* topology, const char* ip, int32_t port)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return -1;
    HostTopology* record = TopologyOf(topology);
    if (record == nullptr)
    {
        // Raised here because AddHost takes the topology by reference and a null record cannot be
        // passed to it.
        Scripting::RaiseNullExceptionFormatted("topology is not defined");
        return -1;
    }
    return library->AddHost(*record, ip, static_cast<uint16_t>(port));
}

// The two time-out values are passed through and not used by the player.
int32_t AddHostWrapper(MonoObject* topology, MonoString* ip, int32_t port, int32_t, int32_t)
{
    // The text stays alive in this frame while AddHostOn runs, which keeps the pointer valid for
    // the whole call. No address is passed as a null pointer.
    Bindings::StringArgument text(ip);
    return AddHostOn(topology, text.IsNull() ? nullptr : text.c_str(), port);
}

// Keeps the two unused time-out parameters so that its signature matches what the script declares.
int32_t AddHostWrapperWithoutIp(MonoObject* topology, int32_t port, int32_t, int32_t)
{
    return AddHostOn(topology, nullptr, port);
}

// The null test comes first in the condition, so without a library the result is false and
// RemoveHost is not reached.
bool RemoveHost(int32_t host)
{
    TransportHostManager* library = Library();
    return library != nullptr && library->RemoveHost(host);
}

// ---- NetworkTransport: connections

int32_t Connect(int32_t host, MonoString* address, int32_t port, int32_t exceptionId, uint8_t* error)
{
    // The library is resolved before the string is converted, so no conversion is done for a call
    // that has already raised. In that case the error byte is not written and the exception is the
    // only signal.
    TransportHostManager* library = Library();
    if (library == nullptr)
        return 0;
    Bindings::StringArgument text(address);
    return library->Connect(host, text.c_str(), port, exceptionId, error);
}

// The address is a raw block of the given length and not a string. Pointer and length go to the
// library as they came; nothing is parsed here.
int32_t Internal_ConnectEndPoint(int32_t host, const void* address, int32_t length, int32_t exceptionId,
                                 uint8_t* error)
{
    TransportHostManager* library = Library();
    return library != nullptr ? library->ConnectEndPoint(host, address, length, exceptionId, error) : 0;
}

// The simulator object is an unnamed parameter and its record is not read. It stays in the list to
// match the script signature.
int32_t ConnectWithSimulator(int32_t host, MonoString* address, int32_t port, int32_t exceptionId, uint8_t* error,
                             MonoObject*)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return 0;
    Bindings::StringArgument text(address);
    return library->ConnectWithSimulator(host, text.c_str(), port, exceptionId, error);
}

// Failures inside the library come back through the false result and the error byte; only a
// missing library raises.
bool Disconnect(int32_t host, int32_t connection, uint8_t* error)
{
    TransportHostManager* library = Library();
    return library != nullptr && library->Disconnect(host, connection, error);
}

bool SendQueuedMessages(int32_t host, int32_t connection, uint8_t* error)
{
    TransportHostManager* library = Library();
    return library != nullptr && library->SendQueuedMessages(host, connection, error);
}

// The library is checked first, then the array. A failure at the first step shows as an exception,
// at the second as false with BadMessage in the error byte.
bool SendWrapper(int32_t host, int32_t connection, int32_t channel, MonoArray* buffer, int32_t size, uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return false;
    const uint8_t* data = CheckedArray("Send", buffer, size, error);
    // Null with a positive size means CheckedArray has refused the array and already reported it.
    // Null with size 0 is an empty message and goes on, leaving the decision to the library.
    if (data == nullptr && size > 0)
        return false;
    return library->Send(host, connection, channel, data, size, error);
}

// Same checks as SendWrapper, with a different library call behind them and its own name in the
// log.
bool QueueMessageForSendingWrapper(int32_t host, int32_t connection, int32_t channel, MonoArray* buffer, int32_t size,
                                   uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return false;
    const uint8_t* data = CheckedArray("QueueMessageForSending", buffer, size, error);
    if (data == nullptr && size > 0)
        return false;
    return library->QueueMessageForSending(host, connection, channel, data, size, error);
}

// Returns nothing to the script, so the error byte is the only way a failure inside the library
// can be seen.
void NotifyConnectionSendable(int32_t host, int32_t connection, uint8_t* error)
{
    if (TransportHostManager* library = Library())
        library->NotifyConnectionSendable(host, connection, error);
}

// Takes an event from any host, and so reports the host through an output parameter. Without a
// library the outputs are left as the caller set them and kNoEvent is returned.
int32_t Receive(int32_t* host, int32_t* connection, int32_t* channel, MonoArray* buffer, int32_t size,
                int32_t* received, uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return kNoEvent;
    // Size is a local copy of the argument; after this line it is the size the array can really
    // take, and that corrected value is what the library gets.
    uint8_t* data = ReceiveArray(buffer, &size);
    return library->Receive(host, connection, channel, data, size, received, error);
}

// Like Receive, but the host is chosen by the caller and so is an input here.
int32_t ReceiveFromHost(int32_t host, int32_t* connection, int32_t* channel, MonoArray* buffer, int32_t size,
                        int32_t* received, uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return kNoEvent;
    uint8_t* data = ReceiveArray(buffer, &size);
    return library->ReceiveFromHost(host, connection, channel, data, size, received, error);
}

// ---- NetworkTransport: queries

#define TRANSPORT_HOST_QUERY(Name)                                                                                     \
    int32_t Name(int32_t host, uint8_t* error)                                                                         \
    {                                                                                                                  \
        TransportHostManager* library = Library();                                                                     \
        return library != nullptr ? library->Name(host, error) : 0;                                                    \
    }
// Both macros use the name twice, once for the binding and once for the TransportHostManager
// method it forwards to, so the two must be spelled alike. A misspelled name fails to compile.
#define TRANSPORT_CONNECTION_QUERY(Name)                                                                               \
    int32_t Name(int32_t host, int32_t connection, uint8_t* error)                                                     \
    {                                                                                                                  \
        TransportHostManager* library = Library();                                                                     \
        return library != nullptr ? library->Name(host, connection, error) : 0;                                        \
    }
// Each line defines a complete function that the table below refers to by the same name. Without a
// library they raise and return 0.
TRANSPORT_HOST_QUERY(GetIncomingMessageQueueSize)
TRANSPORT_HOST_QUERY(GetOutgoingMessageQueueSize)
TRANSPORT_CONNECTION_QUERY(GetCurrentRTT)
TRANSPORT_CONNECTION_QUERY(GetIncomingPacketLossCount)
TRANSPORT_CONNECTION_QUERY(GetIncomingPacketCount)
TRANSPORT_CONNECTION_QUERY(GetOutgoingPacketNetworkLossPercent)
TRANSPORT_CONNECTION_QUERY(GetMaxAllowedBandwidth)
TRANSPORT_CONNECTION_QUERY(GetAckBufferCount)
#undef TRANSPORT_HOST_QUERY
#undef TRANSPORT_CONNECTION_QUERY

int32_t GetRemoteDelayTimeMS(int32_t host, int32_t connection, int32_t remoteTime, uint8_t* error)
{
    // Unlike the queries above it carries an extra argument, the remote time, so the macros do not
    // fit and it is written out.
    TransportHostManager* library = Library();
    return library != nullptr ? library->GetRemoteDelayTimeMS(host, connection, remoteTime, error) : 0;
}

// Returns the address as the result and the rest through output parameters. Only the case without
// a library returns a null string; those outputs are then left untouched.
MonoString* GetConnectionInfo(int32_t host, int32_t connection, int32_t* port, uint64_t* network, uint16_t* node,
                              uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return nullptr;
    // Zeroed first because the result of the query is not tested. If the library leaves the record
    // unfilled, the script gets an empty address and zeros, and has to look at the error byte.
    TransportConnectionInfo info = {};
    library->GetConnectionInfo(host, connection, &info, error);
    // The zero fill matters for the copy below: strncpy writes no terminator when it cuts the
    // text. At most 254 bytes are copied, so the last byte stays zero.
    char text[255] = {};
    std::strncpy(text, info.address, sizeof(text) - 1);
    *port = info.port;
    *network = info.network;
    *node = info.node;
    return Bindings::NewString(CoreString(text));
}

// ---- NetworkTransport: multicast

bool StartSendMulticast(int32_t host, int32_t channel, MonoArray* buffer, int32_t size, uint8_t* error)
{
    // The payload is given only here. SendMulticast names just a host and a connection, and
    // FinishSendMulticast just the host, so both rely on what this call left in the library.
    TransportHostManager* library = Library();
    if (library == nullptr)
        return false;
    const uint8_t* data = CheckedArray("StartSendMulticast", buffer, size, error);
    if (data == nullptr && size > 0)
        return false;
    return library->StartSendMulticast(host, channel, data, size, error);
}

// Called for one connection at a time and carries no data of its own.
bool SendMulticast(int32_t host, int32_t connection, uint8_t* error)
{
    TransportHostManager* library = Library();
    return library != nullptr && library->SendMulticast(host, connection, error);
}

bool FinishSendMulticast(int32_t host, uint8_t* error)
{
    TransportHostManager* library = Library();
    return library != nullptr && library->FinishSendMulticast(host, error);
}

// ---- NetworkTransport: relay network host

void ConnectAsNetworkHost(int32_t host, MonoString* address, int32_t port, uint64_t network, uint64_t source,
                          uint16_t node, uint8_t* error)
{
    // Nothing is returned, so a missing library shows as an exception and any other failure only
    // through the error byte.
    TransportHostManager* library = Library();
    if (library == nullptr)
        return;
    Bindings::StringArgument text(address);
    library->ConnectAsNetworkHost(host, text.c_str(), port, network, source, node, error);
}

void DisconnectNetworkHost(int32_t host, uint8_t* error)
{
    if (TransportHostManager* library = Library())
        library->DisconnectNetworkHost(host, error);
}

// No buffer is passed: the event type is the return value, with kNoEvent when there is no library.
int32_t ReceiveRelayEventFromHost(int32_t host, uint8_t* error)
{
    TransportHostManager* library = Library();
    return library != nullptr ? library->ReceiveRelayEventFromHost(host, error) : kNoEvent;
}

int32_t ConnectToNetworkPeer(int32_t host, MonoString* address, int32_t port, int32_t exceptionId, int32_t relaySlot,
                             uint64_t network, uint64_t source, uint16_t node, int32_t bytesPerSecond, float factor,
                             uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return 0;
    // Keeps the address text alive for the whole forwarded call.
    Bindings::StringArgument text(address);
    // The relay slot is cut to 16 bits and the byte rate is taken as unsigned, because the script
    // passes both as signed 32-bit values. The node already arrives as 16 bits.
    return library->ConnectToNetworkPeer(host, text.c_str(), port, exceptionId, static_cast<uint16_t>(relaySlot),
                                         network, source, node, static_cast<uint32_t>(bytesPerSecond), factor, error);
}

// ---- NetworkTransport: broadcast discovery

bool StartBroadcastDiscoveryWithoutData(int32_t host, int32_t port, int32_t key, int32_t version, int32_t subversion,
                                        int32_t interval, uint8_t* error)
{
    // The same library call as the variant with data, given a null pointer and size 0 for the
    // payload.
    TransportHostManager* library = Library();
    return library != nullptr &&
           library->StartBroadcastDiscovery(host, port, key, version, subversion, nullptr, 0, interval, error);
}

bool StartBroadcastDiscoveryWithData(int32_t host, int32_t port, int32_t key, int32_t version, int32_t subversion,
                                     MonoArray* buffer, int32_t size, int32_t interval, uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return false;
    // The name for the log is the library call's and not the wrapper's. A refused array returns
    // before any discovery is started.
    const uint8_t* data = CheckedArray("StartBroadcastDiscovery", buffer, size, error);
    if (data == nullptr && size > 0)
        return false;
    return library->StartBroadcastDiscovery(host, port, key, version, subversion, data, size, interval, error);
}

// Takes no host and no error byte, so it acts on the library as a whole.
void StopBroadcastDiscovery()
{
    if (TransportHostManager* library = Library())
        library->StopBroadcastDiscovery();
}

bool IsBroadcastDiscoveryRunning()
{
    TransportHostManager* library = Library();
    return library != nullptr && library->IsBroadcastDiscoveryRunning();
}

// Passes the key, version and subversion in the same order as the calls that start a discovery.
bool SetBroadcastCredentials(int32_t host, int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    TransportHostManager* library = Library();
    return library != nullptr && library->SetBroadcastCredentials(host, key, version, subversion, error);
}

MonoString* GetBroadcastConnectionInfo(int32_t host, int32_t* port, uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return nullptr;
    // Zeroed so that the script gets an empty string if the library writes nothing. The buffer's
    // size is passed along so the library knows how much it may fill.
    char text[255] = {};
    library->GetBroadcastConnectionInfo(host, text, sizeof(text), port, error);
    return Bindings::NewString(CoreString(text));
}

// The buffer is cut to the array's length as in Receive. The byte count comes back through the
// received parameter, since the call has no result.
void GetBroadcastConnectionMessage(int32_t host, MonoArray* buffer, int32_t size, int32_t* received, uint8_t* error)
{
    TransportHostManager* library = Library();
    if (library == nullptr)
        return;
    uint8_t* data = ReceiveArray(buffer, &size);
    library->GetBroadcastConnectionMessage(host, data, size, received, error);
}

// Drops the function's type so that calls with different signatures fit in one array. The compiler
// can then no longer compare a binding with its script declaration, so parameter order and widths
// have to be kept in step by hand.
#define TRANSPORT_CALL(name) reinterpret_cast<const void*>(&name)
// Type has to be exactly the field's declared type; any other type makes the member pointer
// unsuitable as a template argument and the line does not compile. Changing a field's width in
// ConnectionConfig is therefore noticed here, though the script side is not.
#define CONFIG_SET(Type, field) reinterpret_cast<const void*>(&SetField<ConnectionConfig, Type, &ConnectionConfig::field>)
// The same setter for the library-wide record; these values matter only once the record is given
// to InitWithParameters.
#define GLOBAL_SET(Type, field) reinterpret_cast<const void*>(&SetField<GlobalConfig, Type, &GlobalConfig::field>)
// The same setter for the topology record.
#define TOPOLOGY_SET(Type, field) reinterpret_cast<const void*>(&SetField<HostTopology, Type, &HostTopology::field>)

// Each name is the full script class, two colons and the method. An entry is tied to its function
// only by position in the table below, so a call has to be added, moved or removed at the same
// index in both. The closing null ends a walk over the names.
const char* const kTransportCallNames[] = {
    "OrvexEngine.Networking.ConnectionSimulatorConfig::.ctor",
    "OrvexEngine.Networking.ConnectionSimulatorConfig::Dispose",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitWrapper",
    "OrvexEngine.Networking.ConnectionConfigInternal::AddChannel",
    "OrvexEngine.Networking.ConnectionConfigInternal::GetChannel",
    "OrvexEngine.Networking.ConnectionConfigInternal::get_ChannelSize",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitPacketSize",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitFragmentSize",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitResendTimeout",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitDisconnectTimeout",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitConnectTimeout",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitMinUpdateTimeout",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitPingTimeout",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitReducedPingTimeout",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitAllCostTimeout",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitNetworkDropThreshold",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitOverflowDropThreshold",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitMaxConnectionAttempt",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitAckDelay",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitSendDelay",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitMaxCombinedReliableMessageSize",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitMaxCombinedReliableMessageCount",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitMaxSentMessageQueueSize",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitAcksType",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitUsePlatformSpecificProtocols",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitInitialBandwidth",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitBandwidthPeakFactor",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitWebSocketReceiveBufferMaxSize",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitUdpSocketReceiveBufferMaxSize",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitSSLCertFilePath",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitSSLPrivateKeyFilePath",
    "OrvexEngine.Networking.ConnectionConfigInternal::InitSSLCAFilePath",
    "OrvexEngine.Networking.ConnectionConfigInternal::Dispose",
    "OrvexEngine.Networking.HostTopologyInternal::InitWrapper",
    "OrvexEngine.Networking.HostTopologyInternal::AddSpecialConnectionConfigWrapper",
    "OrvexEngine.Networking.HostTopologyInternal::InitReceivedPoolSize",
    "OrvexEngine.Networking.HostTopologyInternal::InitSentMessagePoolSize",
    "OrvexEngine.Networking.HostTopologyInternal::InitMessagePoolSizeGrowthFactor",
    "OrvexEngine.Networking.HostTopologyInternal::Dispose",
    "OrvexEngine.Networking.GlobalConfigInternal::InitWrapper",
    "OrvexEngine.Networking.GlobalConfigInternal::InitThreadAwakeTimeout",
    "OrvexEngine.Networking.GlobalConfigInternal::InitReactorModel",
    "OrvexEngine.Networking.GlobalConfigInternal::InitReactorMaximumReceivedMessages",
    "OrvexEngine.Networking.GlobalConfigInternal::InitReactorMaximumSentMessages",
    "OrvexEngine.Networking.GlobalConfigInternal::InitMaxPacketSize",
    "OrvexEngine.Networking.GlobalConfigInternal::InitMaxHosts",
    "OrvexEngine.Networking.GlobalConfigInternal::InitThreadPoolSize",
    "OrvexEngine.Networking.GlobalConfigInternal::InitMinTimerTimeout",
    "OrvexEngine.Networking.GlobalConfigInternal::InitMaxTimerTimeout",
    "OrvexEngine.Networking.GlobalConfigInternal::InitMinNetSimulatorTimeout",
    "OrvexEngine.Networking.GlobalConfigInternal::InitMaxNetSimulatorTimeout",
    "OrvexEngine.Networking.GlobalConfigInternal::Dispose",
    "OrvexEngine.Networking.NetworkTransport::InitWithNoParameters",
    "OrvexEngine.Networking.NetworkTransport::InitWithParameters",
    "OrvexEngine.Networking.NetworkTransport::Shutdown",
    "OrvexEngine.Networking.NetworkTransport::GetAssetId",
    "OrvexEngine.Networking.NetworkTransport::AddSceneId",
    "OrvexEngine.Networking.NetworkTransport::GetNextSceneId",
    "OrvexEngine.Networking.NetworkTransport::ConnectAsNetworkHost",
    "OrvexEngine.Networking.NetworkTransport::DisconnectNetworkHost",
    "OrvexEngine.Networking.NetworkTransport::ReceiveRelayEventFromHost",
    "OrvexEngine.Networking.NetworkTransport::ConnectToNetworkPeer",
    "OrvexEngine.Networking.NetworkTransport::GetCurrentIncomingMessageAmount",
    "OrvexEngine.Networking.NetworkTransport::GetCurrentOutgoingMessageAmount",
    "OrvexEngine.Networking.NetworkTransport::GetIncomingMessageQueueSize",
    "OrvexEngine.Networking.NetworkTransport::GetOutgoingMessageQueueSize",
    "OrvexEngine.Networking.NetworkTransport::GetCurrentRTT",
    "OrvexEngine.Networking.NetworkTransport::GetCurrentRtt",
    "OrvexEngine.Networking.NetworkTransport::GetIncomingPacketLossCount",
    "OrvexEngine.Networking.NetworkTransport::GetNetworkLostPacketNum",
    "OrvexEngine.Networking.NetworkTransport::GetIncomingPacketCount",
    "OrvexEngine.Networking.NetworkTransport::GetOutgoingPacketNetworkLossPercent",
    "OrvexEngine.Networking.NetworkTransport::GetOutgoingPacketOverflowLossPercent",
    "OrvexEngine.Networking.NetworkTransport::GetMaxAllowedBandwidth",
    "OrvexEngine.Networking.NetworkTransport::GetAckBufferCount",
    "OrvexEngine.Networking.NetworkTransport::GetIncomingPacketDropCountForAllHosts",
    "OrvexEngine.Networking.NetworkTransport::GetIncomingPacketCountForAllHosts",
    "OrvexEngine.Networking.NetworkTransport::GetPacketSentRate",
    "OrvexEngine.Networking.NetworkTransport::GetPacketReceivedRate",
    "OrvexEngine.Networking.NetworkTransport::GetRemotePacketReceivedRate",
    "OrvexEngine.Networking.NetworkTransport::GetNetIOTimeuS",
    "OrvexEngine.Networking.NetworkTransport::GetConnectionInfo",
    "OrvexEngine.Networking.NetworkTransport::GetNetworkTimestamp",
    "OrvexEngine.Networking.NetworkTransport::GetRemoteDelayTimeMS",
    "OrvexEngine.Networking.NetworkTransport::StartSendMulticast",
    "OrvexEngine.Networking.NetworkTransport::SendMulticast",
    "OrvexEngine.Networking.NetworkTransport::FinishSendMulticast",
    "OrvexEngine.Networking.NetworkTransport::GetMaxPacketSize",
    "OrvexEngine.Networking.NetworkTransport::AddWsHostWrapper",
    "OrvexEngine.Networking.NetworkTransport::AddWsHostWrapperWithoutIp",
    "OrvexEngine.Networking.NetworkTransport::AddHostWrapper",
    "OrvexEngine.Networking.NetworkTransport::AddHostWrapperWithoutIp",
    "OrvexEngine.Networking.NetworkTransport::RemoveHost",
    "OrvexEngine.Networking.NetworkTransport::get_IsStarted",
    "OrvexEngine.Networking.NetworkTransport::Connect",
    "OrvexEngine.Networking.NetworkTransport::Internal_ConnectEndPoint",
    "OrvexEngine.Networking.NetworkTransport::ConnectWithSimulator",
    "OrvexEngine.Networking.NetworkTransport::Disconnect",
    "OrvexEngine.Networking.NetworkTransport::SendQueuedMessages",
    "OrvexEngine.Networking.NetworkTransport::SendWrapper",
    "OrvexEngine.Networking.NetworkTransport::QueueMessageForSendingWrapper",
    "OrvexEngine.Networking.NetworkTransport::NotifyConnectionSendable",
    "OrvexEngine.Networking.NetworkTransport::Receive",
    "OrvexEngine.Networking.NetworkTransport::ReceiveFromHost",
    "OrvexEngine.Networking.NetworkTransport::SetPacketStat",
    "OrvexEngine.Networking.NetworkTransport::StartBroadcastDiscoveryWithoutData",
    "OrvexEngine.Networking.NetworkTransport::StartBroadcastDiscoveryWithData",
    "OrvexEngine.Networking.NetworkTransport::StopBroadcastDiscovery",
    "OrvexEngine.Networking.NetworkTransport::IsBroadcastDiscoveryRunning",
    "OrvexEngine.Networking.NetworkTransport::SetBroadcastCredentials",
    "OrvexEngine.Networking.NetworkTransport::GetBroadcastConnectionInfo",
    "OrvexEngine.Networking.NetworkTransport::GetBroadcastConnectionMessage",
    nullptr,
};
// Runs parallel to the names: index 7 is InitFragmentSize above and the setter of m_FragmentSize
// here. Some functions appear more than once because several script names share them:
// GetCurrentRTT also answers GetCurrentRtt, and GetIncomingPacketLossCount also answers
// GetNetworkLostPacketNum.
const void* const kTransportCallFunctions[] = {
    TRANSPORT_CALL(Simulator_Ctor),
    TRANSPORT_CALL(Simulator_Dispose),
    TRANSPORT_CALL(Config_InitWrapper),
    TRANSPORT_CALL(Config_AddChannel),
    TRANSPORT_CALL(Config_GetChannel),
    TRANSPORT_CALL(Config_GetChannelSize),
    TRANSPORT_CALL(Config_InitPacketSize),
    CONFIG_SET(uint16_t, m_FragmentSize),
    CONFIG_SET(uint32_t, m_ResendTimeout),
    CONFIG_SET(uint32_t, m_DisconnectTimeout),
    CONFIG_SET(uint32_t, m_ConnectTimeout),
    CONFIG_SET(uint32_t, m_MinUpdateTimeout),
    CONFIG_SET(uint32_t, m_PingTimeout),
    CONFIG_SET(uint32_t, m_ReducedPingTimeout),
    CONFIG_SET(uint32_t, m_AllCostTimeout),
    CONFIG_SET(uint8_t, m_NetworkDropThreshold),
    CONFIG_SET(uint8_t, m_OverflowDropThreshold),
    CONFIG_SET(uint8_t, m_MaxConnectionAttempt),
    CONFIG_SET(uint32_t, m_AckDelay),
    CONFIG_SET(uint32_t, m_SendDelay),
    CONFIG_SET(uint16_t, m_MaxCombinedReliableMessageSize),
    CONFIG_SET(uint16_t, m_MaxCombinedReliableMessageCount),
    CONFIG_SET(uint16_t, m_MaxSentMessageQueueSize),
    TRANSPORT_CALL(Config_InitAcksType),
    TRANSPORT_CALL(Config_InitUsePlatformSpecificProtocols),
    CONFIG_SET(uint32_t, m_InitialBandwidth),
    CONFIG_SET(float, m_BandwidthPeakFactor),
    CONFIG_SET(uint16_t, m_WebSocketReceiveBufferMaxSize),
    CONFIG_SET(uint32_t, m_UdpSocketReceiveBufferMaxSize),
    reinterpret_cast<const void*>(&SetPath<&ConnectionConfig::m_SSLCertFilePath>),
    reinterpret_cast<const void*>(&SetPath<&ConnectionConfig::m_SSLPrivateKeyFilePath>),
    reinterpret_cast<const void*>(&SetPath<&ConnectionConfig::m_SSLCAFilePath>),
    TRANSPORT_CALL(Config_Dispose),
    TRANSPORT_CALL(Topology_InitWrapper),
    TRANSPORT_CALL(Topology_AddSpecialConnectionConfigWrapper),
    TOPOLOGY_SET(uint16_t, m_ReceivedPoolSize),
    TOPOLOGY_SET(uint16_t, m_SentMessagePoolSize),
    TOPOLOGY_SET(float, m_MessagePoolSizeGrowthFactor),
    TRANSPORT_CALL(Topology_Dispose),
    TRANSPORT_CALL(Global_InitWrapper),
    GLOBAL_SET(uint32_t, m_ThreadAwakeTimeout),
    GLOBAL_SET(uint8_t, m_ReactorModel),
    GLOBAL_SET(uint16_t, m_ReactorMaximumReceivedMessages),
    GLOBAL_SET(uint16_t, m_ReactorMaximumSentMessages),
    GLOBAL_SET(uint16_t, m_MaxPacketSize),
    GLOBAL_SET(uint16_t, m_MaxHosts),
    GLOBAL_SET(uint8_t, m_ThreadPoolSize),
    GLOBAL_SET(uint32_t, m_MinTimerTimeout),
    GLOBAL_SET(uint32_t, m_MaxTimerTimeout),
    GLOBAL_SET(uint32_t, m_MinNetSimulatorTimeout),
    GLOBAL_SET(uint32_t, m_MaxNetSimulatorTimeout),
    TRANSPORT_CALL(Global_Dispose),
    TRANSPORT_CALL(InitWithNoParameters),
    TRANSPORT_CALL(InitWithParameters),
    TRANSPORT_CALL(Shutdown),
    TRANSPORT_CALL(GetAssetId),
    TRANSPORT_CALL(AddSceneId),
    TRANSPORT_CALL(GetNextSceneId),
    TRANSPORT_CALL(ConnectAsNetworkHost),
    TRANSPORT_CALL(DisconnectNetworkHost),
    TRANSPORT_CALL(ReceiveRelayEventFromHost),
    TRANSPORT_CALL(ConnectToNetworkPeer),
    TRANSPORT_CALL(AlwaysZero),
    TRANSPORT_CALL(AlwaysZero),
    TRANSPORT_CALL(GetIncomingMessageQueueSize),
    TRANSPORT_CALL(GetOutgoingMessageQueueSize),
    TRANSPORT_CALL(GetCurrentRTT),
    TRANSPORT_CALL(GetCurrentRTT),
    TRANSPORT_CALL(GetIncomingPacketLossCount),
    TRANSPORT_CALL(GetIncomingPacketLossCount),
    TRANSPORT_CALL(GetIncomingPacketCount),
    TRANSPORT_CALL(GetOutgoingPacketNetworkLossPercent),
    TRANSPORT_CALL(GetOutgoingPacketNetworkLossPercent),
    TRANSPORT_CALL(GetMaxAllowedBandwidth),
    TRANSPORT_CALL(GetAckBufferCount),
    TRANSPORT_CALL(GetIncomingPacketDropCountForAllHosts),
    TRANSPORT_CALL(GetIncomingPacketCountForAllHosts),
    TRANSPORT_CALL(AlwaysZero),
    TRANSPORT_CALL(AlwaysZero),
    TRANSPORT_CALL(AlwaysZero),
    TRANSPORT_CALL(AlwaysZero),
    TRANSPORT_CALL(GetConnectionInfo),
    TRANSPORT_CALL(GetNetworkTimestamp),
    TRANSPORT_CALL(GetRemoteDelayTimeMS),
    TRANSPORT_CALL(StartSendMulticast),
    TRANSPORT_CALL(SendMulticast),
    TRANSPORT_CALL(FinishSendMulticast),
    TRANSPORT_CALL(GetMaxPacketSize),
    TRANSPORT_CALL(AddWsHostWrapper),
    TRANSPORT_CALL(AddWsHostWrapperWithoutIp),
    TRANSPORT_CALL(AddHostWrapper),
    TRANSPORT_CALL(AddHostWrapperWithoutIp),
    TRANSPORT_CALL(RemoveHost),
    TRANSPORT_CALL(GetIsStarted),
    TRANSPORT_CALL(Connect),
    TRANSPORT_CALL(Internal_ConnectEndPoint),
    TRANSPORT_CALL(ConnectWithSimulator),
    TRANSPORT_CALL(Disconnect),
    TRANSPORT_CALL(SendQueuedMessages),
    TRANSPORT_CALL(SendWrapper),
    TRANSPORT_CALL(QueueMessageForSendingWrapper),
    TRANSPORT_CALL(NotifyConnectionSendable),
    TRANSPORT_CALL(Receive),
    TRANSPORT_CALL(ReceiveFromHost),
    TRANSPORT_CALL(SetPacketStat),
    TRANSPORT_CALL(StartBroadcastDiscoveryWithoutData),
    TRANSPORT_CALL(StartBroadcastDiscoveryWithData),
    TRANSPORT_CALL(StopBroadcastDiscovery),
    TRANSPORT_CALL(IsBroadcastDiscoveryRunning),
    TRANSPORT_CALL(SetBroadcastCredentials),
    TRANSPORT_CALL(GetBroadcastConnectionInfo),
    TRANSPORT_CALL(GetBroadcastConnectionMessage),
    nullptr,
};
// Both arrays hold pointers, so equal byte sizes mean equal counts. This catches an entry missing
// from one table but not two entries that have changed places.
static_assert(sizeof(kTransportCallNames) == sizeof(kTransportCallFunctions), "one function per name");
// The closing null is counted too: 112 calls and 1 terminator make 113. Adding a call means
// raising this number as well as extending both tables.
static_assert(sizeof(kTransportCallNames) / sizeof(kTransportCallNames[0]) == 113, "the transport registers 112 calls");

#undef TRANSPORT_CALL
#undef CONFIG_SET
#undef GLOBAL_SET
#undef TOPOLOGY_SET

void RegisterTransportInternalCalls()
{
    // Hands over both tables as one pair, so names and functions are registered together.
    RegisterInternalCallTable(InternalCallTable{kTransportCallNames, kTransportCallFunctions});
}

// The game's code starts and stops the transport itself.
void InitializeTransportModule() {}

// Empty like the initialize hook, so a library still running at this point is not stopped from
// here.
void CleanupTransportModule() {}

// Collects the three functions above in one value for the registration below.
ModuleEntryPoints TransportEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterTransportInternalCalls;
    entries.initialize = &InitializeTransportModule;
    entries.cleanup = &CleanupTransportModule;
    return entries;
}

// Constructing this static object is what registers the module, during static initialization and
// before main. Nothing else in the file refers to it, so it looks unused, but removing it would
// leave the module unregistered.
const ModuleRegistration s_TransportModule(kModuleTransportLayer, TransportEntryPoints());
} // namespace

// The registered names in their order (tests walk them).
const char* const* GetTransportInternalCallNames()
{
    // Gives the table itself and not a copy. No length comes with it: a caller walks until the
    // null entry, which follows the 112 names.
    return kTransportCallNames;
}
