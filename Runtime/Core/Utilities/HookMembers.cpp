#include "Runtime/Core/Utilities/HookMembers.h"

// The linker defines both around the section; weak, so that a program
// without any entry links too (both are then null).
extern "C" const HookRecordInfo* const __start_orvex_hook_records[] __attribute__((weak));
extern "C" const HookRecordInfo* const __stop_orvex_hook_records[] __attribute__((weak));

HookRecordEntries GetLinkedHookRecords()
{
    return {__start_orvex_hook_records, __stop_orvex_hook_records};
}

const char* GetHookMemberProvider(const HookRecordInfo& record, const char* member)
{
    for (int32_t i = 1; i < record.providerCount; ++i)
    {
        const char* entry = record.providers[i];
        const size_t length = hookmembers::NamesLength(entry);
        if (hookmembers::AnyName(entry, length,
                                 [member](const char* name, size_t nameLength)
                                 { return hookmembers::SameName(name, nameLength, member); }))
            return entry + length + 2;
    }
    return record.providerCount > 0 ? record.providers[0] : "";
}
