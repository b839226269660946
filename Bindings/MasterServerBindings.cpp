// The internal calls of OrvexEngine.MasterServer: host registration and host
// lists through the master server interface of slot 14
// (MasterServerInterface.h). With no interface loaded the queries answer
// their empty values and the commands do nothing.
//
// The address travels as a dotted IPv4 text without its port; a text that
// is not one leaves the address unresolved. A host list reaches the script
// as a new HostData[] whose objects' fields are filled in the record's
// order, the address list as a string array.
//
// Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"

namespace
{
// Each internal call asks Master() for the interface afresh and tests it for null, so no pointer
// to it is kept between calls. Script strings are wrapped in StringArgument locals before the
// interface is used, and results go back as managed strings or arrays. PollHostList alone keeps a
// lookup, the HostData class and its fields, made on its first run. The name and function tables
// at the end are matched by position, and the static registration object ties them to the network
// group.
MasterServerInterface* Master()
{
    return GetMasterServerInterface();
}

MonoString* GetIPAddress()
{
    MasterServerInterface* master = Master();
    return Bindings::NewString(master != nullptr ? master->GetAddress() : CoreString());
}

void SetIPAddress(MonoString* text)
{
    // A named local, so the characters behind c_str() are still there while SetAddress reads them.
    Bindings::StringArgument dotted(text);
    if (MasterServerInterface* master = Master())
        master->SetAddress(dotted.c_str());
}

int32_t GetPort()
{
    MasterServerInterface* master = Master();
    return master != nullptr ? master->GetPort() : 0;
}

// The port is narrowed to 16 bits: 0 to 65535 pass unchanged, anything else keeps its low 16 bits,
// so 65537 arrives as 1 and -1 as 65535.
void SetPort(int32_t port)
{
    if (MasterServerInterface* master = Master())
        master->SetPort(uint16_t(port));
}

int32_t GetUpdateRate()
{
    MasterServerInterface* master = Master();
    return master != nullptr ? master->GetUpdateRate() : 0;
}

// The value goes on as given, 0 and negatives included; no range is applied on this side.
void SetUpdateRate(int32_t seconds)
{
    if (MasterServerInterface* master = Master())
        master->SetUpdateRate(seconds);
}

bool GetDedicatedServer()
{
    MasterServerInterface* master = Master();
    // False stands both for a server that is not dedicated and for no interface; a script cannot
    // tell the two apart here.
    return master != nullptr && master->GetDedicatedServer();
}

void SetDedicatedServer(bool dedicated)
{
    if (MasterServerInterface* master = Master())
        master->SetDedicatedServer(dedicated);
}

// Returns nothing to the script; the hosts are fetched separately with PollHostList.
void RequestHostList(MonoString* gameType)
{
    Bindings::StringArgument type(gameType);
    if (MasterServerInterface* master = Master())
        master->RequestHostList(type.Get());
}

void RegisterHost(MonoString* gameType, MonoString* gameName, MonoString* comment)
{
    Bindings::StringArgument type(gameType), name(gameName), text(comment);
    if (MasterServerInterface* master = Master())
        master->RegisterHost(type.Get(), name.Get(), text.Get());
}

void UnregisterHost()
{
    if (MasterServerInterface* master = Master())
        master->UnregisterHost();
}

void ClearHostList()
{
    if (MasterServerInterface* master = Master())
        master->ClearHostList();
}

// The managed HostData's fields in the record's order.
struct HostDataClass
{
    // Sizes the name table and the field array alike. PollHostList addresses the fields by literal
    // index 0 to 9, so a field added here needs a store there too.
    static constexpr int kFieldCount = 10;
    MonoClass* klass = nullptr;
    MonoClassField* fields[kFieldCount] = {};

    HostDataClass()
    {
        klass = Scripting::FindEngineClass("HostData");
        // The position in this table is the index PollHostList uses: "m_IP" stands at 5, so
        // fields[5] takes the address array. Reordering the names without the stores would put
        // values into the wrong fields.
        const char* const names[kFieldCount] = {"m_Nat",         "m_GameType", "m_GameName", "m_ConnectedPlayers",
                                                "m_PlayerLimit", "m_IP",       "m_Port",     "m_PasswordProtected",
                                                "m_Comment",     "m_GUID"};
        // The class test sits in the loop condition, so a missing class skips the loop and leaves
        // the fields null for IsComplete to find.
        for (int i = 0; klass != nullptr && i < kFieldCount; ++i)
            fields[i] = g_MonoFunctions.mono_class_get_field_from_name(klass, names[i]);
    }
    // One missing field is enough to fail, since PollHostList writes through all ten without
    // testing them again.
    bool IsComplete() const
    {
        if (klass == nullptr)
            return false;
        for (MonoClassField* field : fields)
            if (field == nullptr)
                return false;
        return true;
    }
};

MonoArray* PollHostList()
{
    // Built on the first call and kept. A failed lookup is kept as well, so later calls log the
    // error and return null again.
    static const HostDataClass data;
    if (!data.IsComplete())
    {
        ORVEX_ERROR("MasterServer.PollHostList: the engine assembly's HostData class lacks its fields");
        return nullptr;
    }
    MasterServerInterface* master = Master();
    // No interface gives an empty list and so an array of length 0, unlike the null returned above
    // for an incomplete class.
    const dynamic_array<HostData> hosts = master != nullptr ? master->PollHostList() : dynamic_array<HostData>();
    MonoArray* array = Scripting::NewArray(data.klass, hosts.size());
    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        // mono_object_new runs no constructor; the object holds zeroes until the stores below.
        MonoObject* element = g_MonoFunctions.mono_object_new(domain, data.klass);
        // Value fields are copied from an address, so the numbers go into int32_t locals first;
        // that gives the runtime four whole bytes to read whatever width the record's members
        // have.
        int32_t nat = host.useNat, players = host.connectedPlayers, limit = host.playerLimit, port = host.port;
        bool password = host.passwordProtected;
        g_MonoFunctions.mono_field_set_value(element, data.fields[0], &nat);
        // For a reference field the object pointer itself is the value, so strings and the address
        // array are passed without taking an address.
        g_MonoFunctions.mono_field_set_value(element, data.fields[1], Bindings::NewString(host.gameType));
        g_MonoFunctions.mono_field_set_value(element, data.fields[2], Bindings::NewString(host.gameName));
        g_MonoFunctions.mono_field_set_value(element, data.fields[3], &players);
        g_MonoFunctions.mono_field_set_value(element, data.fields[4], &limit);
        g_MonoFunctions.mono_field_set_value(element, data.fields[5], Bindings::NewStringArray(host.IP));
        g_MonoFunctions.mono_field_set_value(element, data.fields[6], &port);
        g_MonoFunctions.mono_field_set_value(element, data.fields[7], &password);
        g_MonoFunctions.mono_field_set_value(element, data.fields[8], Bindings::NewString(host.comment));
        g_MonoFunctions.mono_field_set_value(element, data.fields[9], Bindings::NewString(host.guid));
        Scripting::SetArrayElementObject(array, i, element);
    }
    return array;
}

// Entry i belongs to entry i of kMasterServerFunctions. InternalCallTable gets just the two
// pointers and no count, so the closing nullptr marks the end and has to stay last.
const char* const kMasterServerNames[] = {
    "OrvexEngine.MasterServer::get_ipAddress",
    "OrvexEngine.MasterServer::set_ipAddress",
    "OrvexEngine.MasterServer::get_port",
    "OrvexEngine.MasterServer::set_port",
    "OrvexEngine.MasterServer::get_updateRate",
    "OrvexEngine.MasterServer::set_updateRate",
    "OrvexEngine.MasterServer::get_dedicatedServer",
    "OrvexEngine.MasterServer::set_dedicatedServer",
    "OrvexEngine.MasterServer::RequestHostList",
    "OrvexEngine.MasterServer::RegisterHost",
    "OrvexEngine.MasterServer::UnregisterHost",
    "OrvexEngine.MasterServer::ClearHostList",
    "OrvexEngine.MasterServer::PollHostList",
    nullptr,
};
// The casts erase the signatures, so the compiler cannot check a function against its managed
// declaration; a parameter change has to be made on both sides.
const void* const kMasterServerFunctions[] = {
    reinterpret_cast<const void*>(&GetIPAddress),
    reinterpret_cast<const void*>(&SetIPAddress),
    reinterpret_cast<const void*>(&GetPort),
    reinterpret_cast<const void*>(&SetPort),
    reinterpret_cast<const void*>(&GetUpdateRate),
    reinterpret_cast<const void*>(&SetUpdateRate),
    reinterpret_cast<const void*>(&GetDedicatedServer),
    reinterpret_cast<const void*>(&SetDedicatedServer),
    reinterpret_cast<const void*>(&RequestHostList),
    reinterpret_cast<const void*>(&RegisterHost),
    reinterpret_cast<const void*>(&UnregisterHost),
    reinterpret_cast<const void*>(&ClearHostList),
    reinterpret_cast<const void*>(&PollHostList),
    nullptr,
};
// Compares the count alone; two swapped entries would still pass.
static_assert(sizeof(kMasterServerNames) == sizeof(kMasterServerFunctions), "one function per name");

void RegisterMasterServerBindings()
{
    RegisterInternalCallTable(InternalCallTable{kMasterServerNames, kMasterServerFunctions});
}

const CoreInternalCallRegistration s_MasterServer(kCallsNetwork, RegisterMasterServerBindings, "MasterServer");
} // namespace
