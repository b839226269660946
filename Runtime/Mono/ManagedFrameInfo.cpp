/*
 * Turns an instruction address into a method name by cutting up the text the Mono runtime gives
 * for it. The address is first checked against the table of compiled code, then the text is parsed
 * and copied, shortened where needed, into the caller's fixed buffers.
 */
#include "Runtime/Mono/ManagedFrameInfo.h"

#include <cstring>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Mono/MonoFunctionTable.h"

namespace
{
void CopyCut(char* out, size_t size, const char* text, size_t length)
{
    // One byte is kept for the terminator: 10 characters into a buffer of 8 copy 7. The size must
    // be at least 1.
    if (length >= size)
        length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}
} // namespace

bool GetManagedFrameInfo(uintptr_t address, ManagedFrameInfo* info)
{
    // Nothing to ask while the runtime is not loaded.
    if (info == nullptr || address == 0 || g_MonoFunctions.mono_get_root_domain == nullptr ||
        g_MonoFunctions.mono_get_root_domain() == nullptr)
        return false;
    // A thread without a current domain falls back to the root domain.
    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    if (domain == nullptr)
        domain = g_MonoFunctions.mono_get_root_domain();
    if (g_MonoFunctions.mono_jit_info_table_find(domain, reinterpret_cast<char*>(address)) == nullptr)
        return false;
    char* text = g_MonoFunctions.mono_pmip(reinterpret_cast<void*>(address));
    if (text == nullptr)
        return false;
    // " <full name> {<code>} + 0x<offset> (<start> <end>) [<domain> - <name>]"
    const char* full = text;
    while (*full == ' ')
        ++full;
    const char* end = std::strstr(full, " {");
    if (end == nullptr)
        end = std::strstr(full, " + 0x");
    size_t fullLength = end != nullptr ? size_t(end - full) : std::strlen(full);
    CopyCut(info->fullName, sizeof(info->fullName), full, fullLength);
    // For "Game.Player:Update (int)" the name starts after the colon and ends at the next space,
    // giving "Update"; without a colon it starts at the beginning.
    const char* colon = static_cast<const char*>(std::memchr(full, ':', fullLength));
    const char* name = colon != nullptr ? colon + 1 : full;
    const char* nameEnd = static_cast<const char*>(std::memchr(name, ' ', size_t(full + fullLength - name)));
    CopyCut(info->name, sizeof(info->name), name,
            nameEnd != nullptr ? size_t(nameEnd - name) : size_t(full + fullLength - name));
    info->image[0] = '\0';
    info->file[0] = '\0';
    info->line = 0;
    // Freed only now, since the pointers used above all point into this text.
    g_MonoFunctions.mono_free(text);
    return true;
}
