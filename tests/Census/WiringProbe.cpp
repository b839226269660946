// Developer tool: the wiring census. Runs the player's start-up in batch mode
// without graphics on a data folder and prints who filled each door a module
// makes itself known through:
//   | record | member | set <provider> |  a member of a hook record (every
//            record the program links, from the lists beside the records,
//            Runtime/Core/Utilities/HookMembers.h) changed while the
//            player's wiring list installed an entry of that provider
//            library; "orvex_platform" for the shell's own installers
//            (InstallPlayerStartupSteps, InstallPlayerFrameHooks), "player
//            start-up" for any other step of the start-up, "program load"
//            for a record a library installs while the program loads;
//   | record | member | default | <provided by> |  the member holds what it
//            held when the process started (no record at all for a record
//            installed by pointer); the last column is the provider its list
//            names;
//   | module slot | <interface> | set <provider> |  or  | empty |  the slots
//            of ORVEX_MODULE_SLOTS (Runtime/ObjectModel/Interfaces/
//            ModuleSlots.h);
//   | module hook | <hook> | set <provider> |  or  | empty |  the module
//            hooks beside the slots (the skinned meshes' animation job);
//   | player loop | <order> [<slot>] | set <provider> |  or  | empty |  the
//            slots 3-111 of the player loop's table (Runtime/PlayerLoop/
//            PlayerLoop.h), "core registration" for the player's own
//            RegisterCorePlayerLoopHooks.
// Records in the order of their headers' paths and lines, members in
// declaration order. A record that is not installed (a null record pointer)
// reads as all zero.
//
// Every member holds a value after the start-up (set by the wiring or the
// start-up, or a default of its own library's code), or it waits: its
// provider text starts with a module of the coming batch, "<module> (not
// built)" (kComingModules, the one list of them), or it is one of the named
// exceptions below. Any other empty member fails the probe: its record,
// member and provider go to the log and the probe exits 1, so the census
// cannot be regenerated with it.
//   wiring-probe <data folder> [log file, default /dev/null]
// The census goes to the standard output the process started with (the
// player's log file takes the standard streams over).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/Player/PlayerFrameHandlers.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
const char kModuleSlotGroup[] = "module slot";
const char kModuleHookGroup[] = "module hook";
const char kPlayerLoopGroup[] = "player loop";

typedef const void* (*ModuleSlotGetter)();

struct ModuleSlotInfo
{
    const char* name;
    ModuleSlotGetter get;
};

#define ORVEX_MODULE_SLOT_INFO(NAME)                                                                                   \
    {#NAME, []() -> const void* { return Get##NAME(); }},
const ModuleSlotInfo kModuleSlots[] = {ORVEX_MODULE_SLOTS(ORVEX_MODULE_SLOT_INFO)};
#undef ORVEX_MODULE_SLOT_INFO

const ModuleSlotInfo kModuleHooks[] = {
    {"SkinnedMeshAnimationFunction",
     []() -> const void* { return reinterpret_cast<const void*>(GetSkinnedMeshAnimationFunction()); }},
};

const char* PlayerLoopSlotName(int32_t order)
{
    switch (order)
    {
#define ORVEX_PLAYER_LOOP_SLOT_NAME(NAME, ORDER)                                                                       \
    case ORDER:                                                                                                        \
        return #NAME;
        ORVEX_PLAYER_LOOP_SLOTS(ORVEX_PLAYER_LOOP_SLOT_NAME)
#undef ORVEX_PLAYER_LOOP_SLOT_NAME
    default:
        return nullptr;
    }
}

// The modules of the coming batch that a member may wait for, as its
// provider text names them: "<module> (not built)", then anything.
const char* const kComingModules[] = {
    "a VR module",          "a networking module", "a procedural materials module",
    "a realtime GI module", "a profiler",          "a video module",
    "a terrain module",     "a text module",       "a Direct3D 12 back end",
    "an OpenGL back end",
};

struct MemberName
{
    const char* record;
    const char* member;
};

// Members left empty on purpose; their provider text says why.
const MemberName kKeptOut[] = {
    // The system's scripting runtime waits 2 s at every clean-up.
    {"PlayerStartupSteps", "shutdownScripting"},
};

// Members whose built provider does not fill them yet: each is a fault to
// mend (fill it or remove it), listed so that no other joins them unseen.
const MemberName kNotYetFilled[] = {
    {"PlayerLoopEnvironmentHooks", "usesOnMouseEvents"},
    {"PlayerLoopEnvironmentHooks", "sendMouseEvents"},
};

// One door: a member of a record, a module slot or a player-loop slot.
struct Door
{
    const char* group;
    std::string name;
    // A record's member, or null.
    const HookRecordInfo* record = nullptr;
    const HookMemberInfo* member = nullptr;
    // The index in its table of a slot.
    int32_t slot = 0;

    std::vector<unsigned char> initial;
    std::vector<unsigned char> last;
    std::string setter;
};

std::vector<Door> s_Doors;
int s_CensusFd = -1;
int s_Failures = 0;

std::vector<unsigned char> Bytes(const void* address, size_t size)
{
    std::vector<unsigned char> bytes(size, 0);
    if (address != nullptr)
        std::memcpy(bytes.data(), address, size);
    return bytes;
}

std::vector<unsigned char> ReadDoor(const Door& door)
{
    if (door.record != nullptr)
    {
        const unsigned char* record = static_cast<const unsigned char*>(door.record->current());
        return Bytes(record != nullptr ? record + door.member->offset : nullptr, door.member->size);
    }
    if (door.group == kModuleSlotGroup || door.group == kModuleHookGroup)
    {
        const void* slot = (door.group == kModuleSlotGroup ? kModuleSlots : kModuleHooks)[door.slot].get();
        return Bytes(&slot, sizeof(slot));
    }
    const PlayerLoopFunction function = GetPlayerLoopHookTable().slots[door.slot];
    return Bytes(&function, sizeof(function));
}

// The path of a header from its source folder on, so that records sort the
// same in every build folder.
const char* SourcePath(const char* path)
{
    for (const char* at = path; *at != '\0'; ++at)
    {
        if (at != path && at[-1] != '/')
            continue;
        for (const char* folder : {"Runtime/", "Platform/", "Bindings/"})
        {
            if (std::strncmp(at, folder, std::strlen(folder)) == 0)
                return at;
        }
    }
    return path;
}

// Every record the program links, once each, by header and line; false
// when there is none or two descriptions share a name.
bool CollectRecords(std::vector<const HookRecordInfo*>& records)
{
    const HookRecordEntries entries = GetLinkedHookRecords();
    std::set<const HookRecordInfo*> seen;
    for (const HookRecordInfo* const* entry = entries.begin; entry != entries.end; ++entry)
    {
        if (seen.insert(*entry).second)
            records.push_back(*entry);
    }
    std::sort(records.begin(), records.end(),
              [](const HookRecordInfo* a, const HookRecordInfo* b)
              {
                  const int byPath = std::strcmp(SourcePath(a->header), SourcePath(b->header));
                  return byPath != 0 ? byPath < 0 : a->line < b->line;
              });
    bool ok = !records.empty();
    if (!ok)
        std::fprintf(stderr, "wiring-probe: the program links no hook record\n");
    for (size_t i = 1; i < records.size(); ++i)
    {
        for (size_t j = 0; j < i; ++j)
        {
            if (std::strcmp(records[i]->name, records[j]->name) == 0)
            {
                std::fprintf(stderr, "wiring-probe: two descriptions of %s\n", records[i]->name);
                ok = false;
            }
        }
    }
    return ok;
}

void AddDoors(const std::vector<const HookRecordInfo*>& records)
{
    for (const HookRecordInfo* record : records)
    {
        for (int32_t i = 0; i < record->memberCount; ++i)
        {
            Door door;
            door.group = record->name;
            door.name = record->members[i].name;
            door.record = record;
            door.member = &record->members[i];
            s_Doors.push_back(door);
        }
    }
    auto addSlots = [](const char* group, const ModuleSlotInfo* slots, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Door door;
            door.group = group;
            door.name = slots[i].name;
            door.slot = static_cast<int32_t>(i);
            s_Doors.push_back(door);
        }
    };
    addSlots(kModuleSlotGroup, kModuleSlots, sizeof(kModuleSlots) / sizeof(kModuleSlots[0]));
    addSlots(kModuleHookGroup, kModuleHooks, sizeof(kModuleHooks) / sizeof(kModuleHooks[0]));
    for (int32_t order = kFirstPlayerLoopOrder; order <= kLastPlayerLoopOrder; ++order)
    {
        Door door;
        door.group = kPlayerLoopGroup;
        door.name = std::to_string(order);
        if (const char* name = PlayerLoopSlotName(order))
            door.name = door.name + " " + name;
        door.slot = order - kFirstPlayerLoopOrder;
        s_Doors.push_back(door);
    }
    for (Door& door : s_Doors)
    {
        door.last = ReadDoor(door);
        door.initial = door.last;
        // A pointer record or a slot written while the program loaded (by
        // a library's static initialiser) is not a default.
        if (door.record == nullptr || door.record->byPointer)
        {
            std::fill(door.initial.begin(), door.initial.end(), 0);
            if (door.initial != door.last)
                door.setter = "program load";
        }
    }
}

// The doors that changed since the last look are set by the setter.
void Attribute(const char* setter)
{
    for (Door& door : s_Doors)
    {
        std::vector<unsigned char> now = ReadDoor(door);
        if (now != door.last)
        {
            door.setter = setter;
            door.last = now;
        }
    }
}

// The player-loop slots that still hold what RegisterCorePlayerLoopHooks
// writes are the core registration's: it runs once more on a cleared table,
// which is then put back.
void AttributeCoreRegistration()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    const PlayerLoopHookTable saved = table;
    std::fill(std::begin(table.slots), std::end(table.slots), nullptr);
    RegisterCorePlayerLoopHooks();
    const PlayerLoopHookTable core = table;
    table = saved;
    for (Door& door : s_Doors)
    {
        if (door.group == kPlayerLoopGroup && core.slots[door.slot] != nullptr &&
            core.slots[door.slot] == saved.slots[door.slot])
            door.setter = "core registration";
    }
}

// Changes before an entry came from the start-up steps before it.
void BeforeWiringEntry(const PlayerWiringEntry&)
{
    Attribute("player start-up");
}

void AfterWiringEntry(const PlayerWiringEntry& entry)
{
    Attribute(entry.provider);
}

void WriteCensus()
{
    std::string text;
    for (const Door& door : s_Doors)
    {
        text += "| ";
        text += door.group;
        text += " | ";
        text += door.name;
        if (ReadDoor(door) != door.initial)
            text += " | set " + door.setter + " |\n";
        else if (door.record != nullptr)
            text += std::string(" | default | ") + GetHookMemberProvider(*door.record, door.member->name) + " |\n";
        else
            text += " | empty |\n";
    }
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = write(s_CensusFd, text.data() + written, text.size() - written);
        if (n <= 0)
        {
            ++s_Failures;
            return;
        }
        written += static_cast<size_t>(n);
    }
}

bool IsEmpty(const Door& door)
{
    const std::vector<unsigned char> value = ReadDoor(door);
    return std::all_of(value.begin(), value.end(), [](unsigned char byte) { return byte == 0; });
}

bool IsMember(const Door& door, const MemberName& name)
{
    return door.record != nullptr && std::strcmp(name.record, door.record->name) == 0 && door.name == name.member;
}

template<size_t count>
bool IsListed(const MemberName (&names)[count], const Door& door)
{
    return std::any_of(std::begin(names), std::end(names),
                       [&](const MemberName& name) { return IsMember(door, name); });
}

// A listed member must still be there and empty: once filled it leaves its
// list.
template<size_t count>
void CheckListStillEmpty(const MemberName (&names)[count])
{
    for (const MemberName& name : names)
    {
        const bool listedEmpty = std::any_of(s_Doors.begin(), s_Doors.end(),
                                             [&](const Door& door) { return IsMember(door, name) && IsEmpty(door); });
        if (!listedEmpty)
        {
            std::fprintf(stderr, "wiring-probe: %s::%s is listed as empty but is not (or does not exist)\n",
                         name.record, name.member);
            ++s_Failures;
        }
    }
}

bool WaitsForComingModule(const char* provider)
{
    static const char kNotBuilt[] = " (not built)";
    return std::any_of(std::begin(kComingModules), std::end(kComingModules),
                       [provider](const char* module)
                       {
                           const size_t length = std::strlen(module);
                           return std::strncmp(provider, module, length) == 0 &&
                                  std::strncmp(provider + length, kNotBuilt, sizeof(kNotBuilt) - 1) == 0;
                       });
}

// Every member empty after the start-up waits for a coming module or is
// named above; each other one is logged and fails the probe.
void CheckEmptyMembers()
{
    for (const Door& door : s_Doors)
    {
        if (door.record == nullptr || !IsEmpty(door))
            continue;
        const char* provider = GetHookMemberProvider(*door.record, door.member->name);
        if (WaitsForComingModule(provider) || IsListed(kKeptOut, door) || IsListed(kNotYetFilled, door))
            continue;
        std::fprintf(stderr, "wiring-probe: %s::%s is empty after the start-up and waits for no coming module (%s)\n",
                     door.record->name, door.name.c_str(), provider);
        ++s_Failures;
    }
    CheckListStillEmpty(kKeptOut);
    CheckListStillEmpty(kNotYetFilled);
    std::fflush(stderr);
}

void OnPlayerStarted()
{
    Attribute("player start-up");
    AttributeCoreRegistration();
    WriteCensus();
    CheckEmptyMembers();
    // The normal quit: the loop ends on the posted quit message, then the
    // shut-down runs.
    if (!RequestPlayerQuit(true))
    {
        std::fprintf(stderr, "wiring-probe: the quit was refused\n");
        std::fflush(stderr);
        _exit(1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: wiring-probe <data folder> [log file]\n");
        return 2;
    }
    std::vector<const HookRecordInfo*> records;
    if (!CollectRecords(records))
        return 1;
    s_CensusFd = dup(STDOUT_FILENO);
    if (s_CensusFd < 0)
        return 1;
    AddDoors(records);

    // The shell's installers, as PlayerMain runs them first; PlayerMain's own
    // calls then set the same values again.
    InstallPlayerStartupSteps();
    InstallPlayerFrameHooks();
    Attribute("orvex_platform");

    // Absolute: the start-up changes the current directory.
    char* dataFolder = realpath(argv[1], nullptr);
    if (dataFolder == nullptr)
    {
        std::fprintf(stderr, "wiring-probe: no data folder %s\n", argv[1]);
        return 1;
    }
    SetDataFolderPathOverride(dataFolder);
    SetPlayerWiringBeforeObserver(&BeforeWiringEntry);
    SetPlayerWiringObserver(&AfterWiringEntry);
    SetPlayerStartedCallback(&OnPlayerStarted);
    const char* logFile = argc > 2 ? argv[2] : "/dev/null";
    const char* const playerArgs[] = {argv[0], "-batchmode", "-nographics", "-logfile", logFile};
    const int code = PlayerMain(nullptr, 5, playerArgs, 0);
    SetPlayerStartedCallback(nullptr);
    SetPlayerWiringObserver(nullptr);
    SetPlayerWiringBeforeObserver(nullptr);
    std::free(dataFolder);
    return code != 0 || s_Failures != 0 ? 1 : 0;
}
