#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"

namespace
{
struct PendingName
{
    FastPropertyName* property;
    const char* text;
};

// Zero-filled static storage: usable by static initializers of any file.
struct PendingNameList
{
    PendingName entries[kMaxPendingShaderPropertyNames];
    uint32_t count;
};
PendingNameList s_Pending;

struct TextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct PropertyNameMaps
{
    std::map<const char*, int32_t, TextLess, LabelledAllocator<std::pair<const char* const, int32_t>, kMemShader>>
        idByText;
    // Identifier -> the copied text.
    dynamic_array<char*> texts{kMemShader};
};

PropertyNameMaps* s_Maps = nullptr;
BuiltinShaderPropertyLookup s_BuiltinLookup = &LookupBuiltinShaderPropertyName;

Mutex& NameLock()
{
    static Mutex lock;
    return lock;
}

void QueuePending(FastPropertyName* property, const char* text)
{
    if (s_Pending.count >= kMaxPendingShaderPropertyNames)
    {
        // A name that can never be given its identifier would silently
        // alias property -1 in every shader; the program cannot run so.
        std::fprintf(stderr, "Too many shader property names before start-up (at most %u): %s\n",
                     unsigned(kMaxPendingShaderPropertyNames), text);
        std::fflush(stderr);
        std::_Exit(-1);
    }
    s_Pending.entries[s_Pending.count].property = property;
    s_Pending.entries[s_Pending.count].text = text;
    ++s_Pending.count;
}

// Caller holds the lock and the maps exist.
int32_t Intern(const char* text)
{
    auto found = s_Maps->idByText.find(text);
    if (found != s_Maps->idByText.end())
        return found->second;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(ORVEX_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, text, length + 1);
    int32_t id = static_cast<int32_t>(s_Maps->texts.size());
    s_Maps->texts.push_back(copy);
    s_Maps->idByText.emplace(copy, id);
    return id;
}

void InitializeShaderPropertyNamesCallback(void*)
{
    InitializeShaderPropertyNames();
}

void CleanupShaderPropertyNamesCallback(void*)
{
    CleanupShaderPropertyNames();
}

StaticRegistration s_ShaderPropertyNamesRegistration("ShaderPropertyNames", InitializeShaderPropertyNamesCallback,
                                                     CleanupShaderPropertyNamesCallback, 0);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    Mutex::AutoLock lock(NameLock());
    if (s_Maps == nullptr)
    {
        QueuePending(this, name);
        return;
    }
    if (std::strcmp(name, "<noninit>") == 0)
    {
        index = -1;
        return;
    }
    auto found = s_Maps->idByText.find(name);
    if (found != s_Maps->idByText.end())
    {
        index = found->second;
        return;
    }
    if (s_BuiltinLookup != nullptr)
    {
        int32_t builtin = s_BuiltinLookup(name);
        if (builtin != -1)
        {
            index = builtin;
            return;
        }
    }
    index = Intern(name);
}

const char* FastPropertyName::GetName() const
{
    Mutex::AutoLock lock(NameLock());
    if (s_Maps == nullptr || index < 0 || static_cast<uint32_t>(index) >= s_Maps->texts.size())
        return nullptr;
    return s_Maps->texts[static_cast<uint32_t>(index)];
}

void InitializeShaderPropertyNames()
{
    {
        Mutex::AutoLock lock(NameLock());
        if (s_Maps != nullptr)
            return;
        s_Maps = ORVEX_NEW(PropertyNameMaps, kMemShader);
        Intern("");
    }
    // Entries are taken one at a time: Init takes the lock itself.
    for (uint32_t i = 0; i < s_Pending.count; ++i)
        s_Pending.entries[i].property->Init(s_Pending.entries[i].text);
    s_Pending.count = 0;
}

void CleanupShaderPropertyNames()
{
    Mutex::AutoLock lock(NameLock());
    if (s_Maps == nullptr)
        return;
    for (char* text : s_Maps->texts)
        ORVEX_FREE(kMemShader, text);
    ORVEX_DELETE(s_Maps, kMemShader);
    s_Maps = nullptr;
}

bool HasShaderPropertyNameMap()
{
    Mutex::AutoLock lock(NameLock());
    return s_Maps != nullptr;
}

uint32_t GetPendingShaderPropertyNameCount()
{
    Mutex::AutoLock lock(NameLock());
    return s_Pending.count;
}

void SetBuiltinShaderPropertyLookup(BuiltinShaderPropertyLookup lookup)
{
    Mutex::AutoLock lock(NameLock());
    s_BuiltinLookup = lookup;
}

int32_t LookupBuiltinShaderPropertyName(const char* name)
{
    int32_t index = -1;
    if (FindBuiltinVectorParam(name, index))
        return static_cast<int32_t>(kShaderPropertyVectorTag | static_cast<uint32_t>(index));
    if (FindBuiltinMatrixParam(name, index))
        return static_cast<int32_t>(kShaderPropertyMatrixTag | static_cast<uint32_t>(index));
    if (FindBuiltinTextureParam(name, index))
        return static_cast<int32_t>(kShaderPropertyTextureTag | static_cast<uint32_t>(index));
    return -1;
}

int32_t InternShaderPropertyName(const char* name)
{
    if (name == nullptr)
        return -1;
    {
        Mutex::AutoLock lock(NameLock());
        if (s_Maps == nullptr)
            return s_BuiltinLookup != nullptr ? s_BuiltinLookup(name) : -1;
    }
    FastPropertyName property;
    property.Init(name);
    return property.index;
}
