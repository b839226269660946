/*
 * Starts and stops one FreeType library whose memory comes from the engine allocator, and holds
 * the process-wide state that face lookup and glyph rendering share. StartFontEngine makes the
 * name lists and then the library; ShutdownFontEngine releases what was built on demand before it
 * ends the library. A library needs its memory record until its last block is freed, so a small
 * table pairs the two and the record goes last.
 */
#include "Runtime/Text/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <atomic>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Text/TextScriptingClasses.h"

namespace
{
constexpr size_t kFontEngineAlignment = 16;
// FreeType's "out of memory" error.
constexpr int kOutOfMemoryError = 7;

typedef dynamic_array<CoreString> NameList;

struct FontEngineState
{
    FT_Library library = nullptr;
    bool started = false;
    NameList* fontFolders = nullptr;
    NameList* fallbackNames = nullptr;
    FT_Bitmap conversionBitmap{};
    bool conversionBitmapInitialized = false;
    void (*destroyOSFontTable)() = nullptr;
};

FontEngineState s_Engine;
// Counts blocks, not bytes: resizing an existing block leaves it unchanged.
std::atomic<int64_t> s_LiveBlocks{0};

FT_MemoryRec_ s_EngineMemory = {nullptr, &FontEngineAlloc, &FontEngineFree, &FontEngineRealloc};

// The record copy of each library made here (FreeType keeps its own pointer
// to it but does not show it): freed when the library ends.
struct LibraryMemory
{
    // Null marks a free slot, which is how FindLibrarySlot(nullptr) finds room for a new library.
    FT_Library library;
    FT_Memory memory;
};
// A library requested while 16 are live fails with error 7, as if memory had run out.
constexpr int kMaxLibraries = 16;
LibraryMemory s_LibraryMemory[kMaxLibraries] = {};

LibraryMemory* FindLibrarySlot(FT_Library library)
{
    for (LibraryMemory& slot : s_LibraryMemory)
        if (slot.library == library)
            return &slot;
    return nullptr;
}

NameList* NewNameList()
{
    return ORVEX_NEW_ALIGNED(NameList, kMemFont, kFontEngineAlignment, kMemFont);
}

void DeleteNameList(NameList*& list)
{
    if (list == nullptr)
        return;
    list->clear();
    ORVEX_DELETE(list, kMemFont);
    list = nullptr;
}
} // namespace

void* FontEngineAlloc(FT_MemoryRec_*, long size)
{
    void* block = ORVEX_MALLOC_ALIGNED_NULL(kMemFont, size_t(size), kFontEngineAlignment);
    if (block != nullptr)
        ++s_LiveBlocks;
    return block;
}

void FontEngineFree(FT_MemoryRec_*, void* block)
{
    if (block == nullptr)
        return;
    --s_LiveBlocks;
    ORVEX_FREE(kMemFont, block);
}

void* FontEngineRealloc(FT_MemoryRec_*, long, long newSize, void* block)
{
    void* moved = ORVEX_REALLOC_ALIGNED_NULL(kMemFont, block, size_t(newSize), kFontEngineAlignment);
    // A null `block` makes this a fresh allocation, which FontEngineFree will later count down.
    if (block == nullptr && moved != nullptr)
        ++s_LiveBlocks;
    return moved;
}

FT_MemoryRec_& GetFontEngineMemoryRecord()
{
    return s_EngineMemory;
}

int InitFreeTypeWithEngineMemory(FT_LibraryRec_** library, const FT_MemoryRec_& memory)
{
    *library = nullptr;
    // The callback takes a mutable record, so a local copy stands in for the const argument until
    // the lasting copy exists.
    FT_MemoryRec_ source = memory;
    void* block = memory.alloc(&source, long(sizeof(FT_MemoryRec_)));
    if (block == nullptr)
    {
        ORVEX_ERROR("FT_Init_FreeType: cannot allocate memory manager");
        return kOutOfMemoryError;
    }
    FT_Memory copy = new (block) FT_MemoryRec_(memory);
    // The slot is looked up before the library is made, so a full table fails with nothing but the
    // record to give back.
    LibraryMemory* slot = FindLibrarySlot(nullptr);
    const FT_Error error = slot != nullptr ? FT_New_Library(copy, library) : FT_Error(kOutOfMemoryError);
    if (error != 0)
    {
        *library = nullptr;
        copy->free(copy, copy);
        return error;
    }
    *slot = LibraryMemory{*library, copy};
    // FT_New_Library gives a library without font drivers; until the modules are added it cannot
    // open a face.
    FT_Add_Default_Modules(*library);
    return 0;
}

int DoneFreeTypeWithEngineMemory(FT_LibraryRec_* library)
{
    if (library == nullptr)
        return 0;
    LibraryMemory* slot = FindLibrarySlot(library);
    FT_Done_Library(library);
    if (slot != nullptr)
    {
        // Must follow FT_Done_Library, which still frees the library's blocks through this record.
        // The record lies in a block it allocated itself, so it is passed both as the memory and
        // as the block.
        slot->memory->free(slot->memory, slot->memory);
        *slot = LibraryMemory{};
    }
    return 0;
}

void StartFontEngine(const FT_MemoryRec_& memory)
{
    if (s_Engine.fontFolders == nullptr)
        s_Engine.fontFolders = NewNameList();
    if (s_Engine.fallbackNames == nullptr)
        s_Engine.fallbackNames = NewNameList();
    if (InitFreeTypeWithEngineMemory(&s_Engine.library, memory) != 0)
        ORVEX_ERROR("Could not initialize FreeType");
    // Set after a failure too, so shutdown takes the same path; DoneFreeTypeWithEngineMemory
    // ignores the null library.
    s_Engine.started = true;
    // The advance of a character was stored as "width" before.
    RegisterSerializedFieldRename("CharacterInfo", "width", "advance");
    RegisterTextScriptingClasses();
}

void InitializeFontEngine()
{
    StartFontEngine(s_EngineMemory);
}

void ShutdownFontEngine()
{
    if (s_Engine.conversionBitmapInitialized)
    {
        // The bitmap's buffer was allocated through the library, so it has to go while the library
        // is alive.
        FT_Bitmap_Done(s_Engine.library, &s_Engine.conversionBitmap);
        s_Engine.conversionBitmapInitialized = false;
    }
    if (s_Engine.destroyOSFontTable != nullptr)
    {
        s_Engine.destroyOSFontTable();
        // Cleared so that a later shutdown does not run it again; a table built after a restart
        // registers its destroyer anew.
        s_Engine.destroyOSFontTable = nullptr;
    }
    if (s_Engine.started)
    {
        DoneFreeTypeWithEngineMemory(s_Engine.library);
        s_Engine.library = nullptr;
        s_Engine.started = false;
    }
    DeleteNameList(s_Engine.fontFolders);
    DeleteNameList(s_Engine.fallbackNames);
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return s_Engine.library;
}

bool IsFreeTypeStarted()
{
    return s_Engine.started;
}

int64_t GetFontEngineLiveBlocks()
{
    return s_LiveBlocks.load();
}

dynamic_array<CoreString>* GetFontFolderList()
{
    return s_Engine.fontFolders;
}

dynamic_array<CoreString>* GetFallbackFamilyNames()
{
    return s_Engine.fallbackNames;
}

FT_Bitmap_* GetGlyphConversionBitmap()
{
    if (!s_Engine.conversionBitmapInitialized)
    {
        // This sets up an empty bitmap; FT_Bitmap_Convert allocates the buffer, and the flag tells
        // shutdown to release it.
        FT_Bitmap_Init(&s_Engine.conversionBitmap);
        s_Engine.conversionBitmapInitialized = true;
    }
    return &s_Engine.conversionBitmap;
}

void SetOSFontTableDestroyer(void (*destroy)())
{
    s_Engine.destroyOSFontTable = destroy;
}
