// The internal calls of the legacy high-level networking: OrvexEngine.Network,
// NetworkView, NetworkViewID, NetworkPlayer, NetworkMessageInfo and
// BitStream (one core group, one registrar per class). Nearly every call
// forwards to the network manager of slot 13 (NetworkManager.h); with no
// manager loaded the queries answer their empty values and the commands do
// nothing.
//
// Value types cross by address in their managed layouts: NetworkPlayer is
// its 32-bit index, NetworkViewID the three 32-bit words of NetworkViewID.h
// (12 bytes), Vector3 and Quaternion the native records.
//
// Addresses (facilitator, connection tester, proxy) travel as dotted IPv4 texts without their
// port; a text that is not one leaves the address unassigned. Ports are
// 16-bit: a script's int is cut to its low 16 bits as the setters store it.
//
// The facilitator has no default host: reading its address while none is
// set logs the resolve failure and answers empty, until a script sets one.
// Passwords are copied in and answered as stored; no call logs one.
//
// A BitStream is bound to the packer of one state serialization
// (NetworkScripting.h) and cleared after it: a kept stream raises
// NullReferenceException "CHECK_PTR".
//
// Main thread.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Networking/NetworkAddresses.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
// Each function here backs one script-callable name: it fetches the manager, turns managed
// arguments into native ones, forwards the call and converts the result. NetworkView calls first
// resolve the native view through GetView, and BitStream calls resolve the packer through
// GetPacker. Names and functions sit in parallel null-ended tables, one pair per script class,
// which the registrars near the end pass on. Static objects at the bottom enlist those registrars
// in the network group. The assertion keeps the identifier at the size scripts pass by address.
static_assert(sizeof(NetworkViewID) == 12, "the managed NetworkViewID is three 32-bit words");

// Kept as a constant and printed through a "%s" format, so the text itself is not read as a format
// string.
constexpr const char* kCannotResolveFacilitator =
    "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server "
    "with NAT punchthrough enabled";

// The manager is looked up on each call and not cached, so a call made before it is loaded, or
// after it is gone, sees null. Callers must test for that.
NetworkManager* Manager()
{
    return GetNetworkManager();
}

MonoString* AddressText(const orvexrak::SystemAddress& address)
{
    // A dotted IPv4 text has at most 15 characters plus the terminator, so 32 bytes are enough.
    // The false argument leaves the port out.
    char text[32];
    address.ToString(false, text);
    return Scripting::NewStringUTF8(text);
}

// The dotted text into the address (port kept); unassigned when it is none.
void ParseAddress(MonoString* text, orvexrak::SystemAddress& address)
{
    Bindings::StringArgument dotted(text);
    if (!address.SetBinaryAddress(dotted.c_str()))
        address.binaryAddress = orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
}

// Looks a given facilitator host name up when no address is set (there is
// no default host, so none given stays unset).
void EnsureFacilitatorAddress(NetworkManager& manager)
{
    // Reached from both facilitator getters, so reading the port can log this error just as
    // reading the address does.
    if (!manager.ResolveFacilitatorAddress())
        ORVEX_ERROR("%s", kCannotResolveFacilitator);
}

// ---- Network --------------------------------------------------------------

int32_t InitializeServer(int32_t connections, int32_t listenPort, bool useNat)
{
    // The port keeps its low 16 bits: 70000 becomes 4464, and -1 becomes 65535. Without a manager
    // the answer is an error code, not a success value, so a script can tell that no server was
    // started.
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->InitializeServer(connections, uint16_t(listenPort), useNat)
                              : kNetworkCreateSocketOrThreadFailure;
}

// The older two-argument form, which is the same call with NAT turned off.
int32_t InitializeServerDeprecated(int32_t connections, int32_t listenPort)
{
    return InitializeServer(connections, listenPort, false);
}

void InitializeSecurity()
{
    if (NetworkManager* manager = Manager())
        manager->InitializeSecurity();
}

// Connects to one host, answering the socket failure code when there is no manager. Both ports are
// cut to 16 bits like the listening port.
int32_t ConnectToSingleIP(MonoString* address, int32_t remotePort, int32_t localPort, MonoString* password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCreateSocketOrThreadFailure;
    Bindings::StringArgument host(address);
    Bindings::StringArgument secret(password);
    // A null script string is passed on as a null host and not as an empty text, so the manager
    // can tell the two apart.
    return manager->Connect(host.IsNull() ? nullptr : host.c_str(), uint16_t(remotePort), uint16_t(localPort),
                            secret.Get());
}

// Gathers several candidate addresses into one list and makes a single connection attempt with it.
// The order of the script's array is kept.
int32_t ConnectToIPs(MonoArray* addresses, int32_t remotePort, int32_t localPort, MonoString* password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCreateSocketOrThreadFailure;
    dynamic_array<CoreString> list(kMemNetwork);
    // A null array counts as length 0. The manager is still called with an empty list, and its
    // result code is what the script sees.
    const uintptr_t length = addresses != nullptr ? Scripting::GetArrayLength(addresses) : 0;
    for (uintptr_t i = 0; i < length; ++i)
    {
        MonoString* element = reinterpret_cast<MonoString*>(Scripting::GetArrayElementObject(addresses, i));
        // A null element is logged with its index and left out, so the list may be shorter than
        // the array: for { a, null, b } index 1 is reported and two addresses are passed on.
        if (element == nullptr)
        {
            ORVEX_ERROR("Network.Connect: address %u of the list is null and was skipped", unsigned(i));
            continue;
        }
        list.push_back(Scripting::StringToUTF8(element));
    }
    Bindings::StringArgument secret(password);
    return manager->ConnectToAddresses(list, uint16_t(remotePort), uint16_t(localPort), secret.Get());
}

void Disconnect(int32_t timeout)
{
    // Negative timeouts are raised to 0 before the unsigned cast. Without that, -1 would turn into
    // 4294967295.
    if (NetworkManager* manager = Manager())
        manager->Disconnect(uint32_t(timeout < 0 ? 0 : timeout), true);
}

// The player arrives by address and is read after the manager check, so nothing is dereferenced
// when no manager is loaded. The other player commands follow the same pattern.
void CloseConnection(const int32_t* player, bool notify)
{
    if (NetworkManager* manager = Manager())
        manager->CloseConnection(*player, notify);
}

// Network.Internal_GetPlayer and NetworkPlayer.Internal_GetPlayerIndex.
int32_t GetPlayer()
{
    // With no manager the index is -1, the same value ViewIDGetOwner gives for an owner it cannot
    // ask for.
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetPlayerID() : -1;
}

// Lists the indices of the connected players. Without a manager the script gets an empty array and
// not null, so it can loop over the result without a check.
MonoArray* GetConnections()
{
    NetworkManager* manager = Manager();
    dynamic_array<int32_t> indices(kMemTempAlloc);
    if (manager != nullptr)
        for (const ConnectedPlayer& player : manager->GetPlayers())
            indices.push_back(player.playerID);
    // The plain integers can be copied as NetworkPlayer values because that struct is exactly one
    // 32-bit index. Adding a field to the managed struct would break this copy.
    return Bindings::NewValueArray(Scripting::FindEngineClass("NetworkPlayer"), indices.data(), indices.size());
}

// Hands out a fresh identifier through the result pointer. Without a manager a default-constructed
// identifier is written, so the script's variable is set in either case.
void AllocateViewID(NetworkViewID* result)
{
    NetworkManager* manager = Manager();
    Bindings::WriteStruct(manager != nullptr ? manager->AllocateViewID() : NetworkViewID(), result);
}

// Bound to the script name INTERNAL_CALL_Destroy. It takes a view identifier, while
// DestroyPlayerObjects below takes a player.
void DestroyViewID(const NetworkViewID* id)
{
    if (NetworkManager* manager = Manager())
        manager->DestroyViewID(Bindings::ReadStruct(id));
}

void DestroyPlayerObjects(const int32_t* player)
{
    if (NetworkManager* manager = Manager())
        manager->DestroyPlayerObjects(*player);
}

// Passes all three selectors, player, view identifier and channel mask, to the manager unchanged.
// How they combine is decided there.
void RemoveRPCs(const int32_t* player, const NetworkViewID* id, uint32_t channelMask)
{
    if (NetworkManager* manager = Manager())
        manager->RemoveRPCs(*player, Bindings::ReadStruct(id), channelMask);
}

// The peer state crosses to scripts as a plain integer, so the native enumerators and the managed
// enum must keep the same values. No manager reads as disconnected.
int32_t GetPeerType()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? int32_t(manager->GetPeerType()) : int32_t(NetworkViewIDHost::kDisconnected);
}

// Derived from GetPeerType and not asked of the manager separately, so the client, server and peer
// type answers come from the same state. A missing manager therefore compares as disconnected.
bool GetIsClient()
{
    return GetPeerType() == NetworkViewIDHost::kClient;
}

bool GetIsServer()
{
    return GetPeerType() == NetworkViewIDHost::kServer;
}

// The cast to unsigned keeps the bits, so a negative prefix arrives as a large number: -1 becomes
// 4294967295.
void SetLevelPrefix(int32_t prefix)
{
    if (NetworkManager* manager = Manager())
        manager->SetLevelPrefix(uint32_t(prefix));
}

// Network.GetAveragePing and Network.GetLastPing: the peer's average.
int32_t GetAveragePing(const int32_t* player)
{
    NetworkManager* manager = Manager();
    // The player is read only when a manager exists, and -1 stands for no measurement in its
    // absence.
    return manager != nullptr ? manager->GetAveragePing(*player) : -1;
}

// Without a manager the rate reads as 0, and a rate set at that time is dropped, not remembered
// for later.
float GetSendRate()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetSendRate() : 0.0F;
}

void SetSendRate(float rate)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendRate(rate);
}

// A missing manager reads as a queue that is not running, so false does not by itself mean that a
// script paused it.
bool GetMessageQueueRunning()
{
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->IsMessageQueueRunning();
}

void SetMessageQueueRunning(bool running)
{
    if (NetworkManager* manager = Manager())
        manager->SetMessageQueueRunning(running);
}

// Receiving is switched per player and group. Sending has two forms below: one for a group as a
// whole and one for a group towards a single player.
void SetReceivingEnabled(const int32_t* player, int32_t group, bool enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetReceivingEnabled(*player, group, enabled);
}

// Uses a different manager call from the per-player form, so the two settings must not be treated
// as the same switch.
void SetSendingGlobal(int32_t group, bool enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendingGroupEnabled(group, enabled);
}

void SetSendingSpecific(const int32_t* player, int32_t group, bool enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendingEnabled(*player, group, enabled);
}

// The time is written through a pointer as a double. The pointer is written in both cases, with
// 0.0 when no manager is loaded.
void GetTime(double* result)
{
    NetworkManager* manager = Manager();
    *result = manager != nullptr ? manager->GetTime() : 0.0;
}

int32_t GetMinimumAllocatableViewIDs()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetMinimumAllocatableViewIDs() : 0;
}

// The count is forwarded as given, with no range check on this side, so negative values reach the
// manager too.
void SetMinimumAllocatableViewIDs(int32_t count)
{
    if (NetworkManager* manager = Manager())
        manager->SetMinimumAllocatableViewIDs(count);
}

// What scripts call the log level is the manager's debug level. The integer passes through
// unmapped in both directions, so the managed enum values must match the native levels.
int32_t GetLogLevel()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

void SetLogLevel(int32_t level)
{
    if (NetworkManager* manager = Manager())
        manager->SetDebugLevel(level);
}

bool GetUseNat()
{
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->GetUseNat();
}

// A stored setting of the manager. InitializeServer does not read it here but takes its own NAT
// argument, and the deprecated form passes false.
void SetUseNat(bool use)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseNat(use);
}

// Empty text has two causes: no manager, which is silent, or an address still unassigned after the
// look-up, which has already been logged.
MonoString* GetFacilitatorIP()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return Scripting::NewStringUTF8("");
    // The look-up has to come before the address is read, since it may be what fills the address
    // in.
    EnsureFacilitatorAddress(*manager);
    if (!IsAssigned(manager->GetFacilitatorAddress()))
        return Scripting::NewStringUTF8("");
    return AddressText(manager->GetFacilitatorAddress());
}

// Hands the text on as a host name and does not parse it as a dotted address, unlike the tester
// and proxy setters, which go through ParseAddress.
void SetFacilitatorIP(MonoString* text)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    Bindings::StringArgument host(text);
    manager->SetFacilitatorHost(host.c_str());
}

// Answers the stored port even when the host could not be resolved, because the assigned check of
// the address getter is not repeated here.
int32_t GetFacilitatorPort()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return 0;
    EnsureFacilitatorAddress(*manager);
    return manager->GetFacilitatorAddress().port;
}

// Address and port live in one value, so the port is changed by copying the value, replacing one
// field and storing it back. Building a new address here would lose the host part.
void SetFacilitatorPort(int32_t port)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    orvexrak::SystemAddress address = manager->GetFacilitatorAddress();
    address.port = uint16_t(port);
    manager->SetFacilitatorAddress(address);
}

// Connects by the peer's identifier text instead of an address, so there are no ports to pass.
// Text and password are converted only after the manager check.
int32_t ConnectToGuid(MonoString* guid, MonoString* password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCreateSocketOrThreadFailure;
    Bindings::StringArgument text(guid), secret(password);
    return manager->ConnectToGuid(text.c_str(), secret.Get());
}

// The first argument of the manager's call separates the two tests: false here, true for the NAT
// variant below. The script's flag is passed as the second one.
int32_t TestConnection(bool forceTest)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->TestConnection(false, forceTest) : -2;
}

int32_t TestConnectionNAT(bool forceTest)
{
    NetworkManager* manager = Manager();
    // Without a manager both tests answer -2 instead of a result from a running test.
    return manager != nullptr ? manager->TestConnection(true, forceTest) : -2;
}

// Unlike the facilitator getter, this one starts no look-up and logs nothing: an address that was
// not set reads as empty text.
MonoString* GetConnectionTesterIP()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr || !IsAssigned(manager->GetConnectionTesterAddress()))
        return Scripting::NewStringUTF8("");
    return AddressText(manager->GetConnectionTesterAddress());
}

void SetConnectionTesterIP(MonoString* text)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    // Starts from the stored address so that the port survives. A text that does not parse clears
    // the host part and keeps the port.
    orvexrak::SystemAddress address = manager->GetConnectionTesterAddress();
    ParseAddress(text, address);
    manager->SetConnectionTesterAddress(address);
}

// The port is answered whether or not the host part is assigned, so a script may set the port
// first and the address later.
int32_t GetConnectionTesterPort()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetConnectionTesterAddress().port : 0;
}

void SetConnectionTesterPort(int32_t port)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    orvexrak::SystemAddress address = manager->GetConnectionTesterAddress();
    // Only the low 16 bits are kept, so a script reads back 4464 after setting 70000.
    address.port = uint16_t(port);
    manager->SetConnectionTesterAddress(address);
}

// Asks a free function and not the manager, so this answer does not depend on a manager being
// loaded.
bool HavePublicAddress()
{
    return HasPublicAddress();
}

int32_t GetMaxConnections()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetMaxConnections() : 0;
}

// Passed on without a range check here. With no manager the limit is dropped, and the getter goes
// on answering 0.
void SetMaxConnections(int32_t connections)
{
    if (NetworkManager* manager = Manager())
        manager->SetMaxConnections(connections);
}

// Follows the connection tester's getter: empty text for no manager or an unassigned address, with
// no look-up.
MonoString* GetProxyIP()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr || !IsAssigned(manager->GetProxyAddress()))
        return Scripting::NewStringUTF8("");
    return AddressText(manager->GetProxyAddress());
}

void SetProxyIP(MonoString* text)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    // Copy, change and store back, as for the tester, so address and port can be set in either
    // order without one erasing the other.
    orvexrak::SystemAddress address = manager->GetProxyAddress();
    ParseAddress(text, address);
    manager->SetProxyAddress(address);
}

int32_t GetProxyPort()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetProxyAddress().port : 0;
}

// Changes only the port field of a copy. The use flag is separate state, so setting an address or
// port does not turn the proxy on.
void SetProxyPort(int32_t port)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    orvexrak::SystemAddress address = manager->GetProxyAddress();
    address.port = uint16_t(port);
    manager->SetProxyAddress(address);
}

bool GetUseProxy()
{
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->GetUseProxy();
}

void SetUseProxy(bool use)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseProxy(use);
}

// With no manager an empty string object is built, so the script does not receive null for that
// reason.
MonoString* GetProxyPassword()
{
    NetworkManager* manager = Manager();
    return Bindings::NewString(manager != nullptr ? manager->GetProxyPassword() : CoreString());
}

// The argument is converted before the manager check, so the conversion runs even when there is
// nobody to store the result.
void SetProxyPassword(MonoString* password)
{
    Bindings::StringArgument secret(password);
    if (NetworkManager* manager = Manager())
        manager->SetProxyPassword(secret.Get());
}

// Reads the password this peer expects from others. The one this peer sends is passed per call to
// the connect functions and is not visible here.
MonoString* GetIncomingPassword()
{
    NetworkManager* manager = Manager();
    return Bindings::NewString(manager != nullptr ? manager->GetIncomingPassword() : CoreString());
}

void SetIncomingPassword(MonoString* password)
{
    Bindings::StringArgument secret(password);
    if (NetworkManager* manager = Manager())
        manager->SetIncomingPassword(secret.Get());
}

// The prefab is resolved before the manager is looked up, so an invalid prefab is dealt with by
// GetRef even when networking is absent. A null result means a missing prefab, a missing manager
// or a failed instantiation.
MonoObject* Instantiate(MonoObject* prefab, const Vector3f* position, const Quaternionf* rotation, int32_t group)
{
    Object* native = Bindings::GetRef<Object>(prefab);
    if (native == nullptr)
        return nullptr;
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return nullptr;
    // Position and rotation are read from the script's memory into native copies here, after both
    // checks have passed.
    Object* made = manager->Instantiate(*native, Bindings::ReadStruct(position), Bindings::ReadStruct(rotation), group);
    return made != nullptr ? Scripting::ScriptingWrapperFor(made) : nullptr;
}

// Entry i belongs to entry i of kNetworkFunctions, so a new call must be inserted at the same
// place in both tables. The closing nullptr marks the end.
const char* const kNetworkNames[] = {
    "OrvexEngine.Network::InitializeServer",
    "OrvexEngine.Network::Internal_InitializeServerDeprecated",
    "OrvexEngine.Network::InitializeSecurity",
    "OrvexEngine.Network::Internal_ConnectToSingleIP",
    "OrvexEngine.Network::Internal_ConnectToIPs",
    "OrvexEngine.Network::Internal_ConnectToGuid",
    "OrvexEngine.Network::TestConnection",
    "OrvexEngine.Network::TestConnectionNAT",
    "OrvexEngine.Network::get_connectionTesterIP",
    "OrvexEngine.Network::set_connectionTesterIP",
    "OrvexEngine.Network::get_connectionTesterPort",
    "OrvexEngine.Network::set_connectionTesterPort",
    "OrvexEngine.Network::Disconnect",
    "OrvexEngine.Network::INTERNAL_CALL_CloseConnection",
    "OrvexEngine.Network::Internal_GetPlayer",
    "OrvexEngine.Network::get_connections",
    "OrvexEngine.Network::Internal_AllocateViewID",
    "OrvexEngine.Network::INTERNAL_CALL_Destroy",
    "OrvexEngine.Network::INTERNAL_CALL_DestroyPlayerObjects",
    "OrvexEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs",
    "OrvexEngine.Network::get_isClient",
    "OrvexEngine.Network::get_isServer",
    "OrvexEngine.Network::get_peerType",
    "OrvexEngine.Network::SetLevelPrefix",
    "OrvexEngine.Network::INTERNAL_CALL_GetAveragePing",
    "OrvexEngine.Network::INTERNAL_CALL_GetLastPing",
    "OrvexEngine.Network::get_sendRate",
    "OrvexEngine.Network::set_sendRate",
    "OrvexEngine.Network::get_isMessageQueueRunning",
    "OrvexEngine.Network::set_isMessageQueueRunning",
    "OrvexEngine.Network::INTERNAL_CALL_SetReceivingEnabled",
    "OrvexEngine.Network::Internal_SetSendingGlobal",
    "OrvexEngine.Network::INTERNAL_CALL_Internal_SetSendingSpecific",
    "OrvexEngine.Network::Internal_GetTime",
    "OrvexEngine.Network::get_minimumAllocatableViewIDs",
    "OrvexEngine.Network::set_minimumAllocatableViewIDs",
    "OrvexEngine.Network::get_logLevel",
    "OrvexEngine.Network::set_logLevel",
    "OrvexEngine.Network::get_useNat",
    "OrvexEngine.Network::set_useNat",
    "OrvexEngine.Network::get_natFacilitatorIP",
    "OrvexEngine.Network::set_natFacilitatorIP",
    "OrvexEngine.Network::get_natFacilitatorPort",
    "OrvexEngine.Network::set_natFacilitatorPort",
    "OrvexEngine.Network::HavePublicAddress",
    "OrvexEngine.Network::get_maxConnections",
    "OrvexEngine.Network::set_maxConnections",
    "OrvexEngine.Network::get_proxyIP",
    "OrvexEngine.Network::set_proxyIP",
    "OrvexEngine.Network::get_proxyPort",
    "OrvexEngine.Network::set_proxyPort",
    "OrvexEngine.Network::get_useProxy",
    "OrvexEngine.Network::set_useProxy",
    "OrvexEngine.Network::get_proxyPassword",
    "OrvexEngine.Network::set_proxyPassword",
    "OrvexEngine.Network::get_incomingPassword",
    "OrvexEngine.Network::set_incomingPassword",
    "OrvexEngine.Network::INTERNAL_CALL_Instantiate",
    nullptr,
};
// GetAveragePing stands twice in a row on purpose of the pairing: the average and the last ping
// names both lead to it. Removing one would shift every later function onto the wrong name.
const void* const kNetworkFunctions[] = {
    reinterpret_cast<const void*>(&InitializeServer),
    reinterpret_cast<const void*>(&InitializeServerDeprecated),
    reinterpret_cast<const void*>(&InitializeSecurity),
    reinterpret_cast<const void*>(&ConnectToSingleIP),
    reinterpret_cast<const void*>(&ConnectToIPs),
    reinterpret_cast<const void*>(&ConnectToGuid),
    reinterpret_cast<const void*>(&TestConnection),
    reinterpret_cast<const void*>(&TestConnectionNAT),
    reinterpret_cast<const void*>(&GetConnectionTesterIP),
    reinterpret_cast<const void*>(&SetConnectionTesterIP),
    reinterpret_cast<const void*>(&GetConnectionTesterPort),
    reinterpret_cast<const void*>(&SetConnectionTesterPort),
    reinterpret_cast<const void*>(&Disconnect),
    reinterpret_cast<const void*>(&CloseConnection),
    reinterpret_cast<const void*>(&GetPlayer),
    reinterpret_cast<const void*>(&GetConnections),
    reinterpret_cast<const void*>(&AllocateViewID),
    reinterpret_cast<const void*>(&DestroyViewID),
    reinterpret_cast<const void*>(&DestroyPlayerObjects),
    reinterpret_cast<const void*>(&RemoveRPCs),
    reinterpret_cast<const void*>(&GetIsClient),
    reinterpret_cast<const void*>(&GetIsServer),
    reinterpret_cast<const void*>(&GetPeerType),
    reinterpret_cast<const void*>(&SetLevelPrefix),
    reinterpret_cast<const void*>(&GetAveragePing),
    reinterpret_cast<const void*>(&GetAveragePing),
    reinterpret_cast<const void*>(&GetSendRate),
    reinterpret_cast<const void*>(&SetSendRate),
    reinterpret_cast<const void*>(&GetMessageQueueRunning),
    reinterpret_cast<const void*>(&SetMessageQueueRunning),
    reinterpret_cast<const void*>(&SetReceivingEnabled),
    reinterpret_cast<const void*>(&SetSendingGlobal),
    reinterpret_cast<const void*>(&SetSendingSpecific),
    reinterpret_cast<const void*>(&GetTime),
    reinterpret_cast<const void*>(&GetMinimumAllocatableViewIDs),
    reinterpret_cast<const void*>(&SetMinimumAllocatableViewIDs),
    reinterpret_cast<const void*>(&GetLogLevel),
    reinterpret_cast<const void*>(&SetLogLevel),
    reinterpret_cast<const void*>(&GetUseNat),
    reinterpret_cast<const void*>(&SetUseNat),
    reinterpret_cast<const void*>(&GetFacilitatorIP),
    reinterpret_cast<const void*>(&SetFacilitatorIP),
    reinterpret_cast<const void*>(&GetFacilitatorPort),
    reinterpret_cast<const void*>(&SetFacilitatorPort),
    reinterpret_cast<const void*>(&HavePublicAddress),
    reinterpret_cast<const void*>(&GetMaxConnections),
    reinterpret_cast<const void*>(&SetMaxConnections),
    reinterpret_cast<const void*>(&GetProxyIP),
    reinterpret_cast<const void*>(&SetProxyIP),
    reinterpret_cast<const void*>(&GetProxyPort),
    reinterpret_cast<const void*>(&SetProxyPort),
    reinterpret_cast<const void*>(&GetUseProxy),
    reinterpret_cast<const void*>(&SetUseProxy),
    reinterpret_cast<const void*>(&GetProxyPassword),
    reinterpret_cast<const void*>(&SetProxyPassword),
    reinterpret_cast<const void*>(&GetIncomingPassword),
    reinterpret_cast<const void*>(&SetIncomingPassword),
    reinterpret_cast<const void*>(&Instantiate),
    nullptr,
};
// Both tables hold pointers, so equal byte sizes mean equal counts. The order is not checked: two
// swapped entries would compile and bind the wrong functions.
static_assert(sizeof(kNetworkNames) == sizeof(kNetworkFunctions), "one function per name");

// ---- NetworkView ----------------------------------------------------------

NetworkView* GetView(MonoObject* self)
{
    // Every NetworkView call that takes a script object resolves it here. Callers test the result
    // and fall back to doing nothing or to an empty answer.
    return Bindings::GetRef<NetworkView>(self);
}

// Calls a method by name on the peers selected by the mode. The argument array is passed on as the
// managed object, so unpacking it is left to the view.
void ViewRPC(MonoObject* self, MonoString* name, int32_t mode, MonoArray* arguments)
{
    NetworkView* view = GetView(self);
    if (view == nullptr)
        return;
    Bindings::StringArgument method(name);
    // The mode is narrowed to one byte, so values above 255 wrap: 300 would arrive as 44.
    view->RPC(method.c_str(), uint8_t(mode), arguments);
}

// The targeted form: one player index takes the place of the mode, and it is read only once the
// view is known to exist.
void ViewRPCToTarget(MonoObject* self, MonoString* name, const int32_t* target, MonoArray* arguments)
{
    NetworkView* view = GetView(self);
    if (view == nullptr)
        return;
    Bindings::StringArgument method(name);
    view->RPCToPlayer(method.c_str(), *target, arguments);
}

MonoObject* GetObserved(MonoObject* self)
{
    NetworkView* view = GetView(self);
    if (view == nullptr)
        return nullptr;
    Component* observed = view->GetObserved();
    // A view that observes nothing answers null, and so does a view that could not be resolved.
    return observed != nullptr ? Scripting::ScriptingWrapperFor(observed) : nullptr;
}

void SetObserved(MonoObject* self, MonoObject* component)
{
    NetworkView* view = GetView(self);
    if (view == nullptr)
        return;
    // The object comes through an untyped pointer, so its class has to be confirmed before the
    // cast to Component. A null pointer or an object of another class clears the observed
    // component instead of keeping the old one.
    Object* native = static_cast<Object*>(Bindings::GetNativePointer(component));
    view->SetObserved(native != nullptr && native->IsDerivedFrom(Component::GetTypeStatic())
                          ? static_cast<Component*>(native)
                          : nullptr);
}

// The mode is forwarded as a plain integer, so the managed enum must use the view's own numbering.
void SetStateSynchronization(MonoObject* self, int32_t mode)
{
    if (NetworkView* view = GetView(self))
        view->SetStateSynchronization(mode);
}

void GetViewID(MonoObject* self, NetworkViewID* result)
{
    NetworkView* view = GetView(self);
    // The result is written even when the view is missing, so the script's struct does not keep
    // its former contents.
    Bindings::WriteStruct(view != nullptr ? view->GetViewID() : NetworkViewID(), result);
}

// Reads the identifier out of script memory and gives the view a native value. The script's struct
// is not changed.
void SetViewID(MonoObject* self, const NetworkViewID* id)
{
    if (NetworkView* view = GetView(self))
        view->SetViewID(Bindings::ReadStruct(id));
}

void SetGroup(MonoObject* self, int32_t group)
{
    if (NetworkView* view = GetView(self))
        view->SetGroup(group);
}

// The answer is the view's own, and false also covers a view that could not be resolved, in which
// case the player is not read.
bool SetScope(MonoObject* self, const int32_t* player, bool relevant)
{
    NetworkView* view = GetView(self);
    return view != nullptr && view->SetScopeForPlayer(*player, relevant);
}

// Searches by identifier and answers the script object of the view. No manager and no matching
// view both give null, so a script cannot tell them apart.
MonoObject* FindView(const NetworkViewID* id)
{
    NetworkManager* manager = Manager();
    NetworkView* view = manager != nullptr ? manager->FindNetworkView(Bindings::ReadStruct(id)) : nullptr;
    return view != nullptr ? Scripting::ScriptingWrapperFor(view) : nullptr;
}

// Paired by position with kViewFunctions below. Find takes no view object, so its function has the
// identifier as its first parameter, unlike the others in this table.
const char* const kViewNames[] = {
    "OrvexEngine.NetworkView::Internal_RPC",
    "OrvexEngine.NetworkView::INTERNAL_CALL_Internal_RPC_Target",
    "OrvexEngine.NetworkView::get_observed",
    "OrvexEngine.NetworkView::set_observed",
    "OrvexEngine.NetworkView::set_stateSynchronization",
    "OrvexEngine.NetworkView::Internal_GetViewID",
    "OrvexEngine.NetworkView::INTERNAL_CALL_Internal_SetViewID",
    "OrvexEngine.NetworkView::set_group",
    "OrvexEngine.NetworkView::INTERNAL_CALL_SetScope",
    "OrvexEngine.NetworkView::INTERNAL_CALL_Find",
    nullptr,
};
const void* const kViewFunctions[] = {
    reinterpret_cast<const void*>(&ViewRPC),
    reinterpret_cast<const void*>(&ViewRPCToTarget),
    reinterpret_cast<const void*>(&GetObserved),
    reinterpret_cast<const void*>(&SetObserved),
    reinterpret_cast<const void*>(&SetStateSynchronization),
    reinterpret_cast<const void*>(&GetViewID),
    reinterpret_cast<const void*>(&SetViewID),
    reinterpret_cast<const void*>(&SetGroup),
    reinterpret_cast<const void*>(&SetScope),
    reinterpret_cast<const void*>(&FindView),
    nullptr,
};
// Guards against an entry added to one table alone. The nullptr at the end is counted on both
// sides, so it does not disturb the comparison.
static_assert(sizeof(kViewNames) == sizeof(kViewFunctions), "one function per name");

// ---- NetworkViewID --------------------------------------------------------

void GetUnassigned(NetworkViewID* result)
{
    // The unassigned identifier is all three words zero. Clearing the raw bytes sets the whole
    // 12-byte struct and needs no manager.
    std::memset(static_cast<void*>(result), 0, sizeof(NetworkViewID));
}

// An identifier is mine when the allocator names this peer's own index as its owner. For example,
// with own index 2, an identifier owned by 2 gives true and one owned by 0 gives false. Without a
// manager nothing is mine.
bool ViewIDIsMine(const NetworkViewID* id)
{
    NetworkManager* manager = Manager();
    return manager != nullptr &&
           manager->GetViewIDAllocator().GetOwner(Bindings::ReadStruct(id)) == manager->GetPlayerID();
}

// Writes the owner's index straight into the script's NetworkPlayer, which works because that
// struct is a single 32-bit integer.
void ViewIDGetOwner(const NetworkViewID* id, int32_t* player)
{
    NetworkManager* manager = Manager();
    *player = manager != nullptr ? manager->GetViewIDAllocator().GetOwner(Bindings::ReadStruct(id)) : -1;
}

bool ViewIDCompare(const NetworkViewID* left, const NetworkViewID* right)
{
    // Compares two native copies with the identifier's own equality. No manager is involved, so
    // this works before networking is loaded.
    return Bindings::ReadStruct(left) == Bindings::ReadStruct(right);
}

MonoString* ViewIDGetString(const NetworkViewID* id)
{
    // ToString writes into this stack buffer, so the managed string must be made before the
    // function returns. The capacity comes from the identifier class and follows any change of its
    // text format.
    char text[NetworkViewID::kTextCapacity];
    return Scripting::NewStringUTF8(Bindings::ReadStruct(id).ToString(text));
}

const char* const kViewIDNames[] = {
    "OrvexEngine.NetworkViewID::INTERNAL_get_unassigned",
    "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine",
    "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner",
    "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare",
    "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString",
    nullptr,
};
// Kept in the order of the names above. The third function writes through its second parameter and
// returns nothing, so swapping it with a neighbour would bind a wrong signature.
const void* const kViewIDFunctions[] = {
    reinterpret_cast<const void*>(&GetUnassigned),
    reinterpret_cast<const void*>(&ViewIDIsMine),
    reinterpret_cast<const void*>(&ViewIDGetOwner),
    reinterpret_cast<const void*>(&ViewIDCompare),
    reinterpret_cast<const void*>(&ViewIDGetString),
    nullptr,
};
static_assert(sizeof(kViewIDNames) == sizeof(kViewIDFunctions), "one function per name");

// ---- NetworkPlayer --------------------------------------------------------

MonoString* PlayerIPAddress(int32_t player)
{
    NetworkManager* manager = Manager();
    return Bindings::NewString(manager != nullptr ? manager->GetPlayerIP(player) : CoreString());
}

int32_t PlayerPort(int32_t player)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetPlayerPort(player) : 0;
}

// With no manager the identifier text is "0", not empty. LocalGUID uses the same fallback, so
// scripts see one form for a missing identifier.
MonoString* PlayerGUID(int32_t player)
{
    NetworkManager* manager = Manager();
    return Scripting::NewStringUTF8(manager != nullptr ? manager->GetPlayerGUID(player) : "0");
}

// This peer's address as the connected systems see it.
orvexrak::SystemAddress ExternalAddress()
{
    // Falls back to the unassigned constant, so the two readers below need one check for both
    // cases: no manager, and no external address known yet.
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetExternalAddress() : orvexrak::UNASSIGNED_SYSTEM_ADDRESS;
}

MonoString* ExternalIP()
{
    // Takes one copy of the address and both tests and formats that copy, so the text belongs to
    // the value that was checked.
    const orvexrak::SystemAddress address = ExternalAddress();
    return IsAssigned(address) ? AddressText(address) : Scripting::NewStringUTF8("");
}

int32_t ExternalPort()
{
    const orvexrak::SystemAddress address = ExternalAddress();
    // The port counts only together with an assigned address and is otherwise 0, unlike the tester
    // and proxy ports, which are answered regardless.
    return IsAssigned(address) ? address.port : 0;
}

// Comes from a free function and not from the manager, so it is answered without one. The local
// port below does need the manager.
MonoString* LocalIP()
{
    return Bindings::NewString(GetLocalIP());
}

int32_t LocalPort()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetInternalPort() : 0;
}

MonoString* LocalGUID()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? Bindings::NewString(manager->GetOwnGUID()) : Scripting::NewStringUTF8("0");
}

const char* const kPlayerNames[] = {
    "OrvexEngine.NetworkPlayer::Internal_GetIPAddress",
    "OrvexEngine.NetworkPlayer::Internal_GetPort",
    "OrvexEngine.NetworkPlayer::Internal_GetGUID",
    "OrvexEngine.NetworkPlayer::Internal_GetExternalIP",
    "OrvexEngine.NetworkPlayer::Internal_GetExternalPort",
    "OrvexEngine.NetworkPlayer::Internal_GetLocalIP",
    "OrvexEngine.NetworkPlayer::Internal_GetLocalPort",
    "OrvexEngine.NetworkPlayer::Internal_GetLocalGUID",
    "OrvexEngine.NetworkPlayer::Internal_GetPlayerIndex",
    nullptr,
};
// The last entry reuses GetPlayer of the Network group, since a NetworkPlayer for this peer and
// Network's own player query need the same index.
const void* const kPlayerFunctions[] = {
    reinterpret_cast<const void*>(&PlayerIPAddress),
    reinterpret_cast<const void*>(&PlayerPort),
    reinterpret_cast<const void*>(&PlayerGUID),
    reinterpret_cast<const void*>(&ExternalIP),
    reinterpret_cast<const void*>(&ExternalPort),
    reinterpret_cast<const void*>(&LocalIP),
    reinterpret_cast<const void*>(&LocalPort),
    reinterpret_cast<const void*>(&LocalGUID),
    reinterpret_cast<const void*>(&GetPlayer),
    nullptr,
};
static_assert(sizeof(kPlayerNames) == sizeof(kPlayerFunctions), "one function per name");

// ---- NetworkMessageInfo ---------------------------------------------------

MonoObject* NullNetworkView(const void*)
{
    // Ignores its argument, which is why the parameter has no name. It is still declared so that
    // the signature matches the script call.
    return nullptr;
}

const char* const kMessageInfoNames[] = {
    "OrvexEngine.NetworkMessageInfo::NullNetworkView",
    nullptr,
};
const void* const kMessageInfoFunctions[] = {
    reinterpret_cast<const void*>(&NullNetworkView),
    nullptr,
};
static_assert(sizeof(kMessageInfoNames) == sizeof(kMessageInfoFunctions), "one function per name");

// ---- BitStream ------------------------------------------------------------

BitstreamPacker* GetPacker(MonoObject* self)
{
    // Raises when the stream is no longer bound to a packer. The serializers still test for null
    // and leave, so the script's variable stays as it was in that case.
    return static_cast<BitstreamPacker*>(Bindings::GetNativePointerOrRaise(self, "CHECK_PTR"));
}

// A managed bool is one byte: any non-zero byte is true, and the result is
// written back as 0 or 1.
void SerializeBool(MonoObject* self, uint8_t* value)
{
    BitstreamPacker* packer = GetPacker(self);
    if (packer == nullptr)
        return;
    // The byte goes through a real bool because the packer works on a bool reference, and a byte
    // such as 5 is not a valid bool. Here 5 becomes true and is written back as 1.
    bool flag = *value != 0;
    packer->SerializeBool(flag);
    *value = flag ? 1 : 0;
}

// A managed char is a UTF-16 unit; its low byte travels.
void SerializeChar(MonoObject* self, uint16_t* value)
{
    BitstreamPacker* packer = GetPacker(self);
    if (packer == nullptr)
        return;
    // Masks to one byte before sending: 0x0141 travels as 0x41. The result is widened through
    // uint8_t, because a signed char holding 0xE9 would otherwise come back as 0xFFE9.
    char byte = char(*value & 0xFF);
    packer->SerializeChar(byte);
    *value = uint8_t(byte);
}

// The packer works directly on the script's variable by reference: it is the source when writing
// and the destination when reading. The int version below does the same.
void SerializeShort(MonoObject* self, int16_t* value)
{
    if (BitstreamPacker* packer = GetPacker(self))
        packer->SerializeShort(*value);
}

void SerializeInt(MonoObject* self, int32_t* value)
{
    if (BitstreamPacker* packer = GetPacker(self))
        packer->SerializeInt(*value);
}

// The only serializer here that reports success. The delta limit is handed to the packer together
// with the value.
bool SerializeFloat(MonoObject* self, float* value, float maxDelta)
{
    BitstreamPacker* packer = GetPacker(self);
    if (packer == nullptr)
        return false;
    packer->SerializeFloat(*value, maxDelta);
    // What success means depends on the direction: when reading, that the data was read correctly,
    // and when writing, that something was written. This must be asked after the value has been
    // serialized.
    return packer->IsReading() ? packer->HasReadOk() : packer->HasWritten();
}

void SerializeQuaternion(MonoObject* self, Quaternionf* value, float maxDelta)
{
    BitstreamPacker* packer = GetPacker(self);
    if (packer == nullptr)
        return;
    // Works on a native copy and stores it back afterwards in both directions. The vector and view
    // identifier versions use the same three steps.
    Quaternionf copy = Bindings::ReadStruct(value);
    packer->SerializeQuaternion(copy, maxDelta);
    Bindings::WriteStruct(copy, value);
}

void SerializeVector3(MonoObject* self, Vector3f* value, float maxDelta)
{
    BitstreamPacker* packer = GetPacker(self);
    if (packer == nullptr)
        return;
    Vector3f copy = Bindings::ReadStruct(value);
    // The delta limit is passed once for the whole vector, not per component.
    packer->SerializeVector3(copy, maxDelta);
    Bindings::WriteStruct(copy, value);
}

// Same copy and store back as above, but an identifier has no delta limit, so it is handed over
// exactly.
void SerializeViewID(MonoObject* self, NetworkViewID* value)
{
    BitstreamPacker* packer = GetPacker(self);
    if (packer == nullptr)
        return;
    NetworkViewID copy = Bindings::ReadStruct(value);
    packer->SerializeViewID(copy);
    Bindings::WriteStruct(copy, value);
}

void SerializeString(MonoObject* self, MonoString** value)
{
    BitstreamPacker* packer = GetPacker(self);
    if (packer == nullptr)
        return;
    CoreString text(kMemNetwork);
    // The script's string is converted only when writing. When reading, the old text is not
    // needed, and the buffer starts empty for the packer to fill.
    if (packer->IsWriting())
        text = Scripting::StringToUTF8(*value);
    packer->SerializeString(text);
    // Strings are immutable in managed code, so reading replaces the script's reference with a new
    // string object. When writing, the reference is left alone.
    if (packer->IsReading())
        *value = Bindings::NewString(text);
}

// A stream that is no longer bound raises here too, and then both this and the writing query
// answer false.
bool GetIsReading(MonoObject* self)
{
    BitstreamPacker* packer = GetPacker(self);
    return packer != nullptr && packer->IsReading();
}

bool GetIsWriting(MonoObject* self)
{
    BitstreamPacker* packer = GetPacker(self);
    return packer != nullptr && packer->IsWriting();
}

// The letter at the end of a name tells the value type apart, since Mono looks the calls up by
// name. The plain Serialize is the string version, as its place in the function table shows.
const char* const kBitStreamNames[] = {
    "OrvexEngine.BitStream::Serializeb",
    "OrvexEngine.BitStream::Serializec",
    "OrvexEngine.BitStream::Serializes",
    "OrvexEngine.BitStream::Serializei",
    "OrvexEngine.BitStream::Serializef",
    "OrvexEngine.BitStream::INTERNAL_CALL_Serializeq",
    "OrvexEngine.BitStream::INTERNAL_CALL_Serializev",
    "OrvexEngine.BitStream::INTERNAL_CALL_Serializen",
    "OrvexEngine.BitStream::Serialize",
    "OrvexEngine.BitStream::get_isReading",
    "OrvexEngine.BitStream::get_isWriting",
    nullptr,
};
const void* const kBitStreamFunctions[] = {
    reinterpret_cast<const void*>(&SerializeBool),
    reinterpret_cast<const void*>(&SerializeChar),
    reinterpret_cast<const void*>(&SerializeShort),
    reinterpret_cast<const void*>(&SerializeInt),
    reinterpret_cast<const void*>(&SerializeFloat),
    reinterpret_cast<const void*>(&SerializeQuaternion),
    reinterpret_cast<const void*>(&SerializeVector3),
    reinterpret_cast<const void*>(&SerializeViewID),
    reinterpret_cast<const void*>(&SerializeString),
    reinterpret_cast<const void*>(&GetIsReading),
    reinterpret_cast<const void*>(&GetIsWriting),
    nullptr,
};
// The last of the paired checks. A new serializer needs its name and its function added at the
// same position for the tables to stay in step.
static_assert(sizeof(kBitStreamNames) == sizeof(kBitStreamFunctions), "one function per name");

// Each registrar hands over one pair of tables. The small table struct is a temporary, but the
// arrays it points to have static storage and stay valid afterwards.
void RegisterNetworkPlayerBindings()
{
    RegisterInternalCallTable(InternalCallTable{kPlayerNames, kPlayerFunctions});
}

void RegisterNetworkViewIDBindings()
{
    RegisterInternalCallTable(InternalCallTable{kViewIDNames, kViewIDFunctions});
}

void RegisterNetworkViewBindings()
{
    RegisterInternalCallTable(InternalCallTable{kViewNames, kViewFunctions});
}

void RegisterNetworkBindings()
{
    RegisterInternalCallTable(InternalCallTable{kNetworkNames, kNetworkFunctions});
}

void RegisterBitStreamBindings()
{
    RegisterInternalCallTable(InternalCallTable{kBitStreamNames, kBitStreamFunctions});
}

void RegisterNetworkMessageInfoBindings()
{
    RegisterInternalCallTable(InternalCallTable{kMessageInfoNames, kMessageInfoFunctions});
}

// These objects are constructed during static initialization, in the order written here, and each
// passes its registrar and class name to the network group. No other code in this namespace refers
// to them: their constructors are what makes the registrars known.
const CoreInternalCallRegistration s_NetworkPlayer(kCallsNetwork, RegisterNetworkPlayerBindings, "NetworkPlayer");
const CoreInternalCallRegistration s_NetworkViewID(kCallsNetwork, RegisterNetworkViewIDBindings, "NetworkViewID");
const CoreInternalCallRegistration s_NetworkView(kCallsNetwork, RegisterNetworkViewBindings, "NetworkView");
const CoreInternalCallRegistration s_Network(kCallsNetwork, RegisterNetworkBindings, "Network");
const CoreInternalCallRegistration s_BitStream(kCallsNetwork, RegisterBitStreamBindings, "BitStream");
const CoreInternalCallRegistration s_MessageInfo(kCallsNetwork, RegisterNetworkMessageInfoBindings,
                                                 "NetworkMessageInfo");
} // namespace
