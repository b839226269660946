#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Utilities/HookMembers.h"

// Two records as a library declares them: one installed by value (with a
// member that leaves padding before the next), one by pointer.
struct HookMembersTestHooks
{
    int32_t (*count)() = nullptr;
    bool flag = false;
    void* (*find)(const char* name) = nullptr;
    void (*run)() = nullptr;
};
const HookMembersTestHooks& GetHookMembersTestHooks();
ORVEX_HOOK_PROVIDERS(HookMembersTestHooks, "the test's own installer", "find run: the finder module",
                     "flag: the settings")
ORVEX_HOOK_MEMBERS(HookMembersTestHooks, count, flag, find, run)

struct HookMembersPointerTestHooks
{
    void (*step)() = nullptr;
};
const HookMembersPointerTestHooks* GetHookMembersPointerTestHooks();
ORVEX_HOOK_PROVIDERS(HookMembersPointerTestHooks, "the stepper")
ORVEX_HOOK_MEMBERS(HookMembersPointerTestHooks, step)

namespace
{
HookMembersTestHooks s_Installed;
const HookMembersPointerTestHooks* s_InstalledPointer = nullptr;

const HookRecordInfo* FindLinkedRecord(const char* name)
{
    const HookRecordEntries entries = GetLinkedHookRecords();
    for (const HookRecordInfo* const* entry = entries.begin; entry != entries.end; ++entry)
    {
        if (std::strcmp((*entry)->name, name) == 0)
            return *entry;
    }
    return nullptr;
}

// The counting helpers the compile-time checks are made of, on a record
// of three members.
struct ThreeMembers
{
    int32_t a;
    bool b;
    void* c;
};
constexpr HookMemberInfo kInOrder[] = {{"a", offsetof(ThreeMembers, a), sizeof(int32_t)},
                                       {"b", offsetof(ThreeMembers, b), sizeof(bool)},
                                       {"c", offsetof(ThreeMembers, c), sizeof(void*)}};
constexpr HookMemberInfo kSwapped[] = {kInOrder[0], kInOrder[2], kInOrder[1]};
constexpr const char* kNamesListed[] = {"record", "a c: somebody"};
constexpr const char* kNamesUnlisted[] = {"record", "a d: somebody"};
constexpr const char* kNoNames[] = {"record", "somebody"};
} // namespace

const HookMembersTestHooks& GetHookMembersTestHooks()
{
    return s_Installed;
}

const HookMembersPointerTestHooks* GetHookMembersPointerTestHooks()
{
    return s_InstalledPointer;
}

// The section holds every record of the program once per translation unit
// that includes its header, each name always with the one description; the
// core's own records are there because its objects are linked whole.
TEST(HookMembers, LinkedSectionHoldsEachRecordWithOneDescription)
{
    const HookRecordEntries entries = GetLinkedHookRecords();
    ASSERT_NE(entries.begin, entries.end);
    std::set<std::string> names;
    std::set<const HookRecordInfo*> descriptions;
    for (const HookRecordInfo* const* entry = entries.begin; entry != entries.end; ++entry)
    {
        names.insert((*entry)->name);
        descriptions.insert(*entry);
    }
    EXPECT_EQ(names.size(), descriptions.size());
    for (const char* name :
         {"HookMembersTestHooks", "HookMembersPointerTestHooks", "GfxDevicePluginHooks", "DiskHooks"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(HookMembers, DescriptionListsMembersAndReadsTheInstalledRecord)
{
    const HookRecordInfo* record = FindLinkedRecord("HookMembersTestHooks");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, sizeof(HookMembersTestHooks));
    EXPECT_FALSE(record->byPointer);
    ASSERT_EQ(record->memberCount, 4);
    const char* const names[] = {"count", "flag", "find", "run"};
    const size_t offsets[] = {offsetof(HookMembersTestHooks, count), offsetof(HookMembersTestHooks, flag),
                              offsetof(HookMembersTestHooks, find), offsetof(HookMembersTestHooks, run)};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(record->members[i].name, names[i]);
        EXPECT_EQ(record->members[i].offset, offsets[i]);
    }
    EXPECT_EQ(record->members[1].size, sizeof(bool));
    EXPECT_EQ(record->current(), &s_Installed);
    EXPECT_NE(std::strstr(record->header, "HookMembersTests.cpp"), nullptr);

    const HookRecordInfo* pointer = FindLinkedRecord("HookMembersPointerTestHooks");
    ASSERT_NE(pointer, nullptr);
    EXPECT_TRUE(pointer->byPointer);
    EXPECT_EQ(pointer->current(), nullptr);
    const HookMembersPointerTestHooks installed;
    s_InstalledPointer = &installed;
    EXPECT_EQ(pointer->current(), &installed);
    s_InstalledPointer = nullptr;
}

TEST(HookMembers, MemberProviderIsTheEntryNamingItElseTheRecords)
{
    const HookRecordInfo* record = FindLinkedRecord("HookMembersTestHooks");
    ASSERT_NE(record, nullptr);
    const struct
    {
        const char* member;
        const char* provider;
    } cases[] = {
        {"count", "the test's own installer"},
        {"flag", "the settings"},
        {"find", "the finder module"},
        {"run", "the finder module"},
        // A name that only starts or ends like a listed one.
        {"fin", "the test's own installer"},
        {"un", "the test's own installer"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetHookMemberProvider(*record, c.member), c.provider) << c.member;
}

// What the static assertions of ORVEX_HOOK_MEMBERS test: a list that skips a
// member, names one too many, swaps two, or a provider entry that names an
// unlisted member or none.
TEST(HookMembers, CompileTimeChecksRefuseWrongLists)
{
    EXPECT_TRUE((hookmembers::HasMemberCount<ThreeMembers, 3>()));
    EXPECT_FALSE((hookmembers::HasMemberCount<ThreeMembers, 2>()));
    EXPECT_FALSE((hookmembers::HasMemberCount<ThreeMembers, 4>()));
    EXPECT_TRUE(hookmembers::InDeclarationOrder(kInOrder));
    EXPECT_FALSE(hookmembers::InDeclarationOrder(kSwapped));
    EXPECT_TRUE(hookmembers::ProvidersNameMembers(kNamesListed, kInOrder));
    EXPECT_FALSE(hookmembers::ProvidersNameMembers(kNamesUnlisted, kInOrder));
    EXPECT_FALSE(hookmembers::ProvidersNameMembers(kNoNames, kInOrder));
}
