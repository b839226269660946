/*
 * Keeps the process's window classes in one table guarded by g_Lock and gives each registration
 * its own atom. Lookups go by name and instance or by atom alone, and both fill the description's
 * name from the table's own string. Removal by name first resolves the atom and then takes the
 * atom path, where the check for live windows sits.
 */
#include "Kits/Win32/Win32WindowClasses.h"

#include "Kits/Win32/Win32User.h"

#include <strings.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct RegisteredClass
{
    std::string name;
    win32::WindowClassDesc desc;
    uint16_t atom;
};

std::mutex g_Lock;
// Atoms run from 0xC000 to 0xFFFE, 16383 registrations in all; registration stops at 0xFFFF, so
// the counter cannot wrap to 0, the failure result. A removed class does not give its atom back.
uint16_t g_NextAtom = 0xC000;

// Allocated once and not deleted, so the table stays usable while static objects are destroyed at
// exit.
std::vector<RegisteredClass>& Table()
{
    static std::vector<RegisteredClass>* table = new std::vector<RegisteredClass>();
    return *table;
}

// The caller must hold g_Lock and use the pointer only under it, since growth or removal moves the
// entries.
RegisteredClass* Find(const char* name, void* instance)
{
    for (RegisteredClass& entry : Table())
    {
        if (entry.desc.instance == instance && strcasecmp(entry.name.c_str(), name) == 0)
            return &entry;
    }
    return nullptr;
}

void SetError(int32_t* error, int32_t value)
{
    if (error != nullptr)
        *error = value;
}
} // namespace

namespace win32
{
uint16_t RegisterClass(const WindowClassDesc& desc, int32_t* error)
{
    if (desc.name == nullptr || desc.name[0] == '\0' || desc.procedure == nullptr)
    {
        SetError(error, kErrorInvalidParameter);
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_Lock);
    if (Find(desc.name, desc.instance) != nullptr || g_NextAtom == 0xFFFF)
    {
        SetError(error, kErrorClassAlreadyExists);
        return 0;
    }
    // The stored description's name is filled in on lookup: the table's
    // strings move when it grows.
    RegisteredClass entry{desc.name, desc, g_NextAtom++};
    entry.desc.name = nullptr;
    Table().push_back(entry);
    SetError(error, kErrorNone);
    return entry.atom;
}

bool UnregisterClass(const char* name, void* instance, int32_t* error)
{
    // FindClass takes and releases g_Lock itself; holding the lock across these calls would
    // deadlock, as std::mutex is not recursive.
    uint16_t atom = FindClass(name, instance, nullptr);
    if (atom == 0)
    {
        SetError(error, kErrorClassDoesNotExist);
        return false;
    }
    return UnregisterClassAtom(atom, instance, error);
}

bool UnregisterClassAtom(uint16_t atom, void* instance, int32_t* error)
{
    // Counted before the table's lock is taken: window creation takes the
    // two locks the other way round.
    bool hasWindows = CountClassWindows(atom) > 0;
    std::lock_guard<std::mutex> hold(g_Lock);
    for (size_t i = 0; i < Table().size(); ++i)
    {
        if (Table()[i].atom != atom || Table()[i].desc.instance != instance)
            continue;
        // Tested only after atom and instance match, so a foreign instance gets
        // kErrorClassDoesNotExist even while windows live.
        if (hasWindows)
        {
            SetError(error, kErrorClassHasWindows);
            return false;
        }
        Table().erase(Table().begin() + static_cast<std::ptrdiff_t>(i));
        SetError(error, kErrorNone);
        return true;
    }
    SetError(error, kErrorClassDoesNotExist);
    return false;
}

bool FindClassByAtom(uint16_t atom, WindowClassDesc* out)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    for (RegisteredClass& entry : Table())
    {
        if (entry.atom != atom)
            continue;
        if (out != nullptr)
        {
            *out = entry.desc;
            out->name = entry.name.c_str();
        }
        return true;
    }
    return false;
}

uint16_t FindClass(const char* name, void* instance, WindowClassDesc* out)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    RegisteredClass* entry = name != nullptr ? Find(name, instance) : nullptr;
    if (entry == nullptr)
        return 0;
    if (out != nullptr)
    {
        *out = entry->desc;
        out->name = entry->name.c_str();
    }
    return entry->atom;
}
} // namespace win32
