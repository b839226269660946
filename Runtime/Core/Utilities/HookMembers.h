#pragma once

// The member lists of the hook records. Beside each record (a struct of
// function pointers that a higher library fills, with a getter
// Get<Record>() returning a reference, or a pointer that is null while none
// is installed), its header declares who provides it and lists its members:
//
//   ORVEX_HOOK_PROVIDERS(CameraServices, "the player (orvex_player)",
//                        "vr: a VR module (not built)")
//   ORVEX_HOOK_MEMBERS(CameraServices, vr)
//
// The first provider text names the subsystem that fills the record; each
// further one, "member [member...]: text", names the subsystem of those
// members. ORVEX_HOOK_MEMBERS checks at compile time that the list names
// every member of the record once, in declaration order (a member added to
// the struct but not to the list fails the build), and that every member a
// provider text names is listed.
//
// The description is a constant: no code runs for it. Each translation unit
// that includes the header adds a pointer to the one description to the
// linker section "orvex_hook_records", so every record of a linked program
// is found there (the executables link every object file of the runtime
// libraries, see orvex_link_runtime); the wiring census walks it.
//
// Code built outside the engine's libraries that includes a record header
// (a native plug-in, which resolves nothing from the engine) defines
// ORVEX_HOOK_RECORDS_UNLISTED: its objects then add no entry and reference no
// getter.
//
// Threading: the descriptions are immutable; reading the installed record
// through `current` is for the main thread, as the records are.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

struct HookMemberInfo
{
    const char* name;
    size_t offset;
    size_t size;
};

struct HookRecordInfo
{
    const char* name;
    // The header that declares the record and the line of its list.
    const char* header;
    int32_t line;
    size_t size;
    const HookMemberInfo* members;
    int32_t memberCount;
    // [0] the record's provider, then "member [member...]: text".
    const char* const* providers;
    int32_t providerCount;
    // The installed record; null while a record installed by pointer is not
    // installed (its members then read as zero).
    const void* (*current)();
    bool byPointer;
};

// The entries of the linked program's "orvex_hook_records" section, in link
// order: one per translation unit that includes a record's header, so a
// record appears several times, always with the same description pointer.
// Empty when the program includes no record header.
struct HookRecordEntries
{
    const HookRecordInfo* const* begin;
    const HookRecordInfo* const* end;
};
HookRecordEntries GetLinkedHookRecords();

// The provider of `member` of the record: the text of the provider entry
// that names it, else the record's provider.
const char* GetHookMemberProvider(const HookRecordInfo& record, const char* member);

namespace hookmembers
{
template<class Record>
const void* Address(const Record& record)
{
    return &record;
}

template<class Record>
const void* Address(const Record* record)
{
    return record;
}

// Converts to any member type: counts the initialisers a record takes.
struct AnyMember
{
    template<class T>
    operator T() const;
};
template<size_t>
using AnyMemberAt = AnyMember;

template<class Record, size_t... Index>
constexpr bool TakesInitializers(std::index_sequence<Index...>)
{
    return requires
    {
        Record{AnyMemberAt<Index>{}...};
    };
}

// Whether the record has `count` members: an aggregate takes one
// initialiser per member and refuses one more.
template<class Record, size_t count>
constexpr bool HasMemberCount()
{
    return std::is_aggregate_v<Record> && TakesInitializers<Record>(std::make_index_sequence<count>()) &&
           !TakesInitializers<Record>(std::make_index_sequence<count + 1>());
}

template<size_t count>
constexpr bool InDeclarationOrder(const HookMemberInfo (&members)[count])
{
    for (size_t i = 1; i < count; ++i)
    {
        if (members[i].offset < members[i - 1].offset + members[i - 1].size)
            return false;
    }
    return true;
}

// The length of the names of a provider entry "name [name...]: text", up to
// the colon; 0 when the entry has no such names.
constexpr size_t NamesLength(const char* entry)
{
    size_t length = 0;
    while ((entry[length] >= 'a' && entry[length] <= 'z') || (entry[length] >= 'A' && entry[length] <= 'Z') ||
           (entry[length] >= '0' && entry[length] <= '9') || entry[length] == '_' || entry[length] == ' ')
        ++length;
    return entry[length] == ':' && entry[length + 1] == ' ' ? length : 0;
}

// Calls `visit(name, length)` for each name of the first `length`
// characters of an entry; stops at the first call that answers true.
template<class Visit>
constexpr bool AnyName(const char* entry, size_t length, Visit visit)
{
    for (size_t start = 0; start < length;)
    {
        size_t end = start;
        while (end < length && entry[end] != ' ')
            ++end;
        if (end > start && visit(entry + start, end - start))
            return true;
        start = end + 1;
    }
    return false;
}

constexpr bool SameName(const char* name, size_t length, const char* member)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (member[i] != name[i])
            return false;
    }
    return member[length] == '\0';
}

// Whether every name of every member entry (all entries but the first) is a
// listed member.
template<size_t providerCount, size_t memberCount>
constexpr bool ProvidersNameMembers(const char* const (&providers)[providerCount],
                                    const HookMemberInfo (&members)[memberCount])
{
    for (size_t p = 1; p < providerCount; ++p)
    {
        const size_t length = NamesLength(providers[p]);
        const bool unlisted = AnyName(providers[p], length,
                                      [&](const char* name, size_t nameLength)
                                      {
                                          for (const HookMemberInfo& member : members)
                                          {
                                              if (SameName(name, nameLength, member.name))
                                                  return false;
                                          }
                                          return true;
                                      });
        if (length == 0 || unlisted)
            return false;
    }
    return true;
}
} // namespace hookmembers

#define ORVEX_HOOK_PROVIDERS(RECORD, ...) inline constexpr const char* kOrvexHookProviders_##RECORD[] = {__VA_ARGS__};

#define ORVEX_HOOK_MEMBERS(RECORD, ...)                                                                                \
    inline constexpr HookMemberInfo kOrvexHookMembers_##RECORD[] = {                                                   \
        ORVEX_HOOK_FOR_EACH(ORVEX_HOOK_MEMBER_INFO, RECORD, __VA_ARGS__)};                                             \
    static_assert(hookmembers::HasMemberCount<RECORD, sizeof(kOrvexHookMembers_##RECORD) / sizeof(HookMemberInfo)>(),  \
                  "ORVEX_HOOK_MEMBERS(" #RECORD ") must list every member of " #RECORD);                               \
    static_assert(hookmembers::InDeclarationOrder(kOrvexHookMembers_##RECORD),                                         \
                  "ORVEX_HOOK_MEMBERS(" #RECORD ") must list the members in declaration order");                       \
    static_assert(hookmembers::ProvidersNameMembers(kOrvexHookProviders_##RECORD, kOrvexHookMembers_##RECORD),         \
                  "ORVEX_HOOK_PROVIDERS(" #RECORD ") names a member that is not listed");                              \
    ORVEX_HOOK_RECORD_ENTRY(RECORD)

#ifndef ORVEX_HOOK_RECORDS_UNLISTED
#define ORVEX_HOOK_RECORD_ENTRY(RECORD)                                                                                \
    inline const void* OrvexHookRecordCurrent_##RECORD()                                                               \
    {                                                                                                                  \
        return hookmembers::Address(Get##RECORD());                                                                    \
    }                                                                                                                  \
    inline constexpr HookRecordInfo kOrvexHookRecord_##RECORD = {                                                      \
        #RECORD,                                                                                                       \
        __FILE__,                                                                                                      \
        __LINE__,                                                                                                      \
        sizeof(RECORD),                                                                                                \
        kOrvexHookMembers_##RECORD,                                                                                    \
        static_cast<int32_t>(sizeof(kOrvexHookMembers_##RECORD) / sizeof(HookMemberInfo)),                             \
        kOrvexHookProviders_##RECORD,                                                                                  \
        static_cast<int32_t>(sizeof(kOrvexHookProviders_##RECORD) / sizeof(const char*)),                              \
        &OrvexHookRecordCurrent_##RECORD,                                                                              \
        std::is_pointer_v<decltype(Get##RECORD())>};                                                                   \
    [[gnu::used,                                                                                                       \
      gnu::section("orvex_hook_records")]] static const HookRecordInfo* const kOrvexHookRecordEntry_##RECORD =         \
        &kOrvexHookRecord_##RECORD;
#else
#define ORVEX_HOOK_RECORD_ENTRY(RECORD)
#endif

#define ORVEX_HOOK_MEMBER_INFO(RECORD, MEMBER) {#MEMBER, offsetof(RECORD, MEMBER), sizeof(RECORD::MEMBER)},

// ORVEX_HOOK_FOR_EACH(M, R, a, b, ...) expands to M(R, a) M(R, b) ...: one
// argument per rescan of ORVEX_HOOK_EXPAND, so up to 64 (a longer list fails
// to compile).
#define ORVEX_HOOK_PARENS ()
#define ORVEX_HOOK_EXPAND(...)                                                                                         \
    ORVEX_HOOK_EXPAND3(ORVEX_HOOK_EXPAND3(ORVEX_HOOK_EXPAND3(ORVEX_HOOK_EXPAND3(__VA_ARGS__))))
#define ORVEX_HOOK_EXPAND3(...)                                                                                        \
    ORVEX_HOOK_EXPAND2(ORVEX_HOOK_EXPAND2(ORVEX_HOOK_EXPAND2(ORVEX_HOOK_EXPAND2(__VA_ARGS__))))
#define ORVEX_HOOK_EXPAND2(...)                                                                                        \
    ORVEX_HOOK_EXPAND1(ORVEX_HOOK_EXPAND1(ORVEX_HOOK_EXPAND1(ORVEX_HOOK_EXPAND1(__VA_ARGS__))))
#define ORVEX_HOOK_EXPAND1(...) __VA_ARGS__
#define ORVEX_HOOK_FOR_EACH(MACRO, RECORD, ...)                                                                        \
    __VA_OPT__(ORVEX_HOOK_EXPAND(ORVEX_HOOK_FOR_EACH_STEP(MACRO, RECORD, __VA_ARGS__)))
#define ORVEX_HOOK_FOR_EACH_STEP(MACRO, RECORD, FIRST, ...)                                                            \
    MACRO(RECORD, FIRST) __VA_OPT__(ORVEX_HOOK_FOR_EACH_AGAIN ORVEX_HOOK_PARENS(MACRO, RECORD, __VA_ARGS__))
#define ORVEX_HOOK_FOR_EACH_AGAIN() ORVEX_HOOK_FOR_EACH_STEP
