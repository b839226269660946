#pragma once

// The font engine: FreeType, started by the Font class's initialise callback
// and stopped by its clean-up callback, with every FreeType allocation drawn
// from the engine allocator under the label "Font" (alignment 16) through the
// memory record below. The library is made with FT_New_Library over a copy
// of that record (not FreeType's own start call), so no FreeType memory
// escapes the label. A failed start is logged ("Could not initialize
// FreeType") and leaves the library null: every face open then fails and
// dynamic fonts find no faces.
//
// Process-wide state: the library handle, the started flag (set also after a
// failed start), the two name lists the face lookup reads (the font folder
// list and the fallback family names, each a vector object under "Font"), the
// system font table and the glyph conversion bitmap, all released by
// ShutdownFontEngine.
//
// Threading: main thread; not locked.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct FT_MemoryRec_;
struct FT_LibraryRec_;
struct FT_Bitmap_;

// The three callbacks of the engine memory record.
void* FontEngineAlloc(FT_MemoryRec_* memory, long size);
void FontEngineFree(FT_MemoryRec_* memory, void* block);
void* FontEngineRealloc(FT_MemoryRec_* memory, long currentSize, long newSize, void* block);
// The record {null, FontEngineAlloc, FontEngineFree, FontEngineRealloc}.
FT_MemoryRec_& GetFontEngineMemoryRecord();

// Makes a library over a copy of `memory` (allocated through the record
// itself): 0 and the library, or FreeType's error; a failed copy logs
// "FT_Init_FreeType: cannot allocate memory manager" and gives 7.
int InitFreeTypeWithEngineMemory(FT_LibraryRec_** library, const FT_MemoryRec_& memory);
// Ends the library and frees its record copy; null does nothing. Gives 0.
int DoneFreeTypeWithEngineMemory(FT_LibraryRec_* library);

// The Font class's callbacks.
void InitializeFontEngine();
void ShutdownFontEngine();
// InitializeFontEngine over another record (tests: a failing one).
void StartFontEngine(const FT_MemoryRec_& memory);

// Null before the start, after the end or after a failed start.
FT_LibraryRec_* GetFreeTypeLibrary();
bool IsFreeTypeStarted();
// Blocks the engine record holds now (rises while faces are open).
int64_t GetFontEngineLiveBlocks();

// The name lists of the face lookup; null outside the engine's life.
dynamic_array<CoreString>* GetFontFolderList();
dynamic_array<CoreString>* GetFallbackFamilyNames();

// The bitmap glyph conversion writes into (FT_Bitmap_Init on first use).
FT_Bitmap_* GetGlyphConversionBitmap();

// Set by the face lookup when it builds the system font table; run (and
// cleared) by ShutdownFontEngine.
void SetOSFontTableDestroyer(void (*destroy)());
