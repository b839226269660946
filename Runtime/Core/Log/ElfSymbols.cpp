// ELF symbol lookup over a checked byte source: the header, then the program
// or section headers, then one symbol table and its string table. Every read
// goes through ReadAt, which refuses ranges outside the file.

#include "Runtime/Core/Log/ElfSymbols.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace
{
bool ReadAt(const ElfByteSource& source, uint64_t offset, void* out, uint64_t count)
{
    // Compares count with the space left instead of adding it to offset, because that sum could
    // wrap around for values taken from a damaged file.
    if (source.read == nullptr || offset > source.size || count > source.size - offset)
        return false;
    return count == 0 || source.read(source.context, offset, out, size_t(count));
}

// A table of `count` entries of `entrySize` bytes at `offset` lies inside the
// file.
bool TableFits(const ElfByteSource& source, uint64_t offset, uint64_t count, uint64_t entrySize)
{
    if (offset > source.size || entrySize == 0)
        return false;
    // Dividing the space left avoids an overflow in count * entrySize. With 100 bytes left and
    // entries of 24, at most four fit.
    return count <= (source.size - offset) / entrySize;
}

bool ReadElfHeader(const ElfByteSource& source, Elf64_Ehdr& header)
{
    if (!ReadAt(source, 0, &header, sizeof(header)))
        return false;
    // Accepts 64-bit little-endian files only, since the bytes are read straight into the Elf64
    // structures with no conversion.
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == ELFDATA2LSB;
}

bool ReadSectionHeader(const ElfByteSource& source, const Elf64_Ehdr& header, uint32_t index, Elf64_Shdr& section)
{
    // Bounds links found inside the file, such as a symbol table's sh_link. FindElfFunctionSymbol
    // has checked the entry size and that the whole table fits, so a valid index stays inside it.
    if (index >= header.e_shnum)
        return false;
    return ReadAt(source, header.e_shoff + uint64_t(index) * sizeof(Elf64_Shdr), &section, sizeof(section));
}

// Holds the name's offset rather than its text, so the string table is read once, after the scan
// has settled on a winner.
struct Best
{
    bool found = false;
    uint32_t nameOffset = 0;
    ElfSymbol symbol;
};

bool HoldsAddress(const Elf64_Sym& entry, uint64_t address)
{
    const unsigned type = ELF64_ST_TYPE(entry.st_info);
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || entry.st_shndx == SHN_UNDEF || entry.st_value > address)
        return false;
    const uint64_t offset = address - entry.st_value;
    // A symbol without a size matches its exact start only. One at 0x1000 with size 0x20 holds
    // 0x1000 to 0x101f. The subtraction above can't wrap, as later starts were rejected.
    return entry.st_size == 0 ? offset == 0 : offset < entry.st_size;
}

// Scans the symbol table of section `table` for the best holder of address;
// copies its name from the linked string table.
bool FindInTable(const ElfByteSource& source, const Elf64_Ehdr& header, const Elf64_Shdr& table, uint64_t address,
                 uint8_t* scratch, size_t scratchSize, char* name, size_t nameSize, ElfSymbol& symbol)
{
    Elf64_Shdr strings;
    if (table.sh_entsize != sizeof(Elf64_Sym) || !ReadSectionHeader(source, header, table.sh_link, strings) ||
        strings.sh_type != SHT_STRTAB || !TableFits(source, strings.sh_offset, strings.sh_size, 1))
        return false;
    const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
    if (!TableFits(source, table.sh_offset, count, sizeof(Elf64_Sym)))
        return false;

    // Without usable scratch space the table is read one entry at a time, which gives the same
    // result with more reads. A scratch of 4096 bytes takes 170 entries of 24 bytes per read.
    Elf64_Sym single;
    uint8_t* chunk = reinterpret_cast<uint8_t*>(&single);
    uint64_t perChunk = 1;
    if (scratch != nullptr && scratchSize >= sizeof(Elf64_Sym))
    {
        chunk = scratch;
        perChunk = scratchSize / sizeof(Elf64_Sym);
    }
    Best best;
    for (uint64_t first = 0; first < count; first += perChunk)
    {
        const uint64_t taken = count - first < perChunk ? count - first : perChunk;
        if (!ReadAt(source, table.sh_offset + first * sizeof(Elf64_Sym), chunk, taken * sizeof(Elf64_Sym)))
            return false;
        for (uint64_t i = 0; i < taken; ++i)
        {
            Elf64_Sym entry;
            // Copied out because scratch comes from the caller and may not be aligned for an
            // Elf64_Sym.
            std::memcpy(&entry, chunk + i * sizeof(Elf64_Sym), sizeof(entry));
            // Rejecting name offsets past the string table also keeps the length computed after
            // the scan from wrapping.
            if (!HoldsAddress(entry, address) || entry.st_name == 0 || entry.st_name >= strings.sh_size)
                continue;
            // Where symbols overlap, the highest start wins, being the closest to the address; on
            // equal starts the first one found stays.
            if (best.found && entry.st_value <= best.symbol.address)
                continue;
            best.found = true;
            best.nameOffset = entry.st_name;
            best.symbol.address = entry.st_value;
            best.symbol.size = entry.st_size;
        }
    }
    // A nameSize of 0 has to stop here, or nameSize - 1 would become a huge limit.
    if (!best.found || nameSize == 0)
        return false;
    // The name ends at its terminator, the string table's end or the buffer's.
    uint64_t length = strings.sh_size - best.nameOffset;
    if (length > nameSize - 1)
        length = nameSize - 1;
    // This may also copy names that follow in the string table; the wanted one ends at its own
    // terminator. Names too long for the buffer are cut.
    if (!ReadAt(source, strings.sh_offset + best.nameOffset, name, length))
        return false;
    name[length] = '\0';
    if (name[0] == '\0')
        return false;
    // Set on success only, whereas name may already have been overwritten when the function
    // returns false.
    symbol = best.symbol;
    return true;
}

bool ReadFromDescriptor(const void* context, uint64_t offset, void* out, size_t count)
{
    const int fd = *static_cast<const int*>(context);
    uint8_t* at = static_cast<uint8_t*>(out);
    while (count > 0)
    {
        // pread leaves the descriptor's file position alone. It may return fewer bytes than asked,
        // hence the loop; end of file before count is reached is a failure.
        const ssize_t got = pread(fd, at, count, off_t(offset));
        if (got <= 0)
            return false;
        at += got;
        offset += uint64_t(got);
        count -= size_t(got);
    }
    return true;
}

bool ReadFromMemory(const void* context, uint64_t offset, void* out, size_t count)
{
    // Does no range check of its own and relies on ReadAt having made it.
    std::memcpy(out, static_cast<const uint8_t*>(context) + offset, count);
    return true;
}
} // namespace

bool MakeElfFileSource(const int* fd, ElfByteSource& source)
{
    struct stat status;
    if (fstat(*fd, &status) != 0 || status.st_size < 0)
        return false;
    // Keeps the pointer, not the descriptor's value, so the caller's int must outlive the source
    // and the descriptor must stay open. The size is the one at this moment.
    source.context = fd;
    source.size = uint64_t(status.st_size);
    source.read = &ReadFromDescriptor;
    return true;
}

ElfByteSource MakeElfMemorySource(const uint8_t* data, size_t size)
{
    ElfByteSource source;
    source.context = data;
    // Null data gets size 0, so ReadAt refuses any read of one byte or more. The bytes are
    // borrowed, not copied.
    source.size = data != nullptr ? size : 0;
    source.read = &ReadFromMemory;
    return source;
}

bool ElfFileOffsetToAddress(const ElfByteSource& source, uint64_t fileOffset, uint64_t& address)
{
    Elf64_Ehdr header;
    if (!ReadElfHeader(source, header) || header.e_phentsize != sizeof(Elf64_Phdr) ||
        !TableFits(source, header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr)))
        return false;
    for (uint32_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        if (!ReadAt(source, header.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr), &segment, sizeof(segment)))
            return false;
        // Uses the size in the file, not in memory, because zero-filled data at a segment's end
        // has no file offset. A segment at offset 0x1000 with address 0x401000 maps offset 0x1234
        // to 0x401234.
        if (segment.p_type != PT_LOAD || fileOffset < segment.p_offset ||
            fileOffset - segment.p_offset >= segment.p_filesz)
            continue;
        address = segment.p_vaddr + (fileOffset - segment.p_offset);
        return true;
    }
    return false;
}

bool FindElfFunctionSymbol(const ElfByteSource& source, uint64_t address, void* scratch, size_t scratchSize,
                           char* name, size_t nameSize, ElfSymbol& symbol)
{
    Elf64_Ehdr header;
    if (!ReadElfHeader(source, header) || header.e_shentsize != sizeof(Elf64_Shdr) ||
        !TableFits(source, header.e_shoff, header.e_shnum, sizeof(Elf64_Shdr)))
        return false;
    // The full symbol table is tried before the dynamic one, which stripped files usually still
    // have. address is in the file's own address space, as ElfFileOffsetToAddress returns it.
    for (uint32_t type : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)})
    {
        for (uint32_t i = 0; i < header.e_shnum; ++i)
        {
            Elf64_Shdr section;
            if (!ReadSectionHeader(source, header, i, section))
                return false;
            // A table that is malformed or has no match doesn't end the search; the next section
            // is tried.
            if (section.sh_type == type && FindInTable(source, header, section, address,
                                                       static_cast<uint8_t*>(scratch), scratchSize, name, nameSize,
                                                       symbol))
                return true;
        }
    }
    return false;
}
