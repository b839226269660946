#pragma once

// Function names of native code read from the executable's and its shared
// objects' files: the symbol table (.symtab, which also holds the static and
// hidden functions the dynamic symbols leave out), else the dynamic symbols
// (.dynsym). The stack texts (NativeStackText.h, CrashEntry.h) name their
// frames with it where dladdr finds no name.
//
// The files are outside data: every offset, size and index is checked against
// the file's length before it is read, so a damaged or foreign file answers
// "no symbol" and never reads outside itself. Only 64-bit little-endian files
// are read.
//
// The reader allocates nothing and takes no lock: bytes come through the
// source's read function (pread for a descriptor), symbols are scanned in
// chunks of the caller's scratch buffer, and the name is copied into the
// caller's buffer, raw (mangled) as the file holds it. So the crash path may
// use it; demangling, which allocates, is left to the caller.
//
// Threading: any thread; nothing is shared.

#include <cstddef>
#include <cstdint>

struct ElfByteSource
{
    const void* context = nullptr;
    // The file's length: no read goes beyond it.
    uint64_t size = 0;
    // Fills exactly `count` bytes at `offset`, else answers false.
    bool (*read)(const void* context, uint64_t offset, void* out, size_t count) = nullptr;
};

// Over an open descriptor (fstat for the length, pread for the bytes; both
// async-signal-safe). The source refers to *fd. False when fstat fails.
bool MakeElfFileSource(const int* fd, ElfByteSource& source);
// Over bytes in memory, which the source refers to.
ElfByteSource MakeElfMemorySource(const uint8_t* data, size_t size);

// The link-time address of the file byte at `fileOffset`, through the
// loadable segment that holds it. False when no segment does.
bool ElfFileOffsetToAddress(const ElfByteSource& source, uint64_t fileOffset, uint64_t& address);

struct ElfSymbol
{
    uint64_t address = 0;
    uint64_t size = 0;
};

// The function symbol whose range holds the link-time `address` (the highest
// start among those that do): .symtab first, then .dynsym. Its name goes to
// `name`, cut to nameSize - 1 bytes and terminated. `scratch` holds symbols
// while the table is scanned (any size; more bytes, fewer reads). False when
// no named symbol holds the address or the file cannot be read.
bool FindElfFunctionSymbol(const ElfByteSource& source, uint64_t address, void* scratch, size_t scratchSize,
                           char* name, size_t nameSize, ElfSymbol& symbol);
