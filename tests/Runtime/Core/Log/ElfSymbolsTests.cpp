/*
 * Symbol lookup is tested against a tiny ELF file assembled in memory: MakeImage lays out headers,
 * symbols, strings and the section table, and Find runs one lookup over the resulting bytes. The
 * damage test alters one field or the length of a fresh image and expects either no symbol or the
 * next best one. Positions in the image are kept as offsets, because the byte vector moves as it
 * grows.
 */
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Log/ElfSymbols.h"

namespace
{
// A small ELF file: one loadable segment (file offset 0 at 0x400000), a
// symbol table with its strings, then dynamic symbols with theirs.
struct ElfImage
{
    std::vector<uint8_t> bytes;
    size_t sectionsAt = 0;
    size_t symbolsAt = 0;
    size_t stringsAt = 0;

    // The references returned by these accessors point into the vector and become invalid as soon
    // as it is resized.
    Elf64_Ehdr& Header() { return *reinterpret_cast<Elf64_Ehdr*>(bytes.data()); }
    Elf64_Shdr& Section(int index)
    {
        return *reinterpret_cast<Elf64_Shdr*>(bytes.data() + sectionsAt + size_t(index) * sizeof(Elf64_Shdr));
    }
    // Reaches the ordinary symbol table, not the dynamic one. Entry 0 is the empty symbol, so the
    // planted ones start at 1 and inner_static is number 2.
    Elf64_Sym& Symbol(int index)
    {
        return *reinterpret_cast<Elf64_Sym*>(bytes.data() + symbolsAt + size_t(index) * sizeof(Elf64_Sym));
    }
};

struct PlantedSymbol
{
    const char* name;
    unsigned type;
    uint16_t section;
    uint64_t value;
    uint64_t size;
};

template<class T>
size_t Append(std::vector<uint8_t>& bytes, const T& value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    // Copied byte by byte because the offset need not be aligned: the dynamic symbols directly
    // follow a string table of 41 bytes.
    std::memcpy(bytes.data() + at, &value, sizeof(T));
    return at;
}

// Writes the table's entries and names; returns (entries offset, strings offset, strings size).
void AppendTable(std::vector<uint8_t>& bytes, const std::vector<PlantedSymbol>& symbols, size_t& entriesAt,
                 size_t& stringsAt, size_t& stringsSize)
{
    // The table starts with a zero byte, so name offset 0 means an empty name. "outer" therefore
    // gets offset 1 and "inner_static" offset 7.
    std::string strings(1, '\0');
    entriesAt = bytes.size();
    Append(bytes, Elf64_Sym{});
    for (const PlantedSymbol& symbol : symbols)
    {
        Elf64_Sym entry{};
        // Has to be read before the name is appended, while the size is still the offset at which
        // the name will start.
        entry.st_name = uint32_t(strings.size());
        entry.st_info = uint8_t(ELF64_ST_INFO(STB_LOCAL, symbol.type));
        entry.st_shndx = symbol.section;
        entry.st_value = symbol.value;
        entry.st_size = symbol.size;
        Append(bytes, entry);
        strings += symbol.name;
        strings += '\0';
    }
    // The strings follow the entries without a gap, so MakeImage can take the difference of the
    // two offsets as the size of the entries.
    stringsAt = bytes.size();
    stringsSize = strings.size();
    bytes.insert(bytes.end(), strings.begin(), strings.end());
}

ElfImage MakeImage()
{
    ElfImage image;
    std::vector<uint8_t>& bytes = image.bytes;
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_phoff = sizeof(Elf64_Ehdr);
    header.e_phnum = 1;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 5;
    Append(bytes, header);
    // Reserves the place of the program header, which is filled in at the end, when the size of
    // the file is known.
    Append(bytes, Elf64_Phdr{});

    size_t symbols, strings, stringsSize, dynamic, dynamicStrings, dynamicStringsSize;
    // inner_static, 0x1100 to 0x110f, lies inside outer, 0x1000 to 0x11ff, so that an address can
    // belong to two functions. The last two entries must be passed over: one is data, the other
    // has no definition in this file.
    AppendTable(bytes,
                {{"outer", STT_FUNC, 1, 0x1000, 0x200},
                 {"inner_static", STT_FUNC, 1, 0x1100, 0x10},
                 {"data_object", STT_OBJECT, 2, 0x3000, 0x100},
                 {"imported", STT_FUNC, SHN_UNDEF, 0x5000, 0x10}},
                symbols, strings, stringsSize);
    AppendTable(bytes, {{"exported", STT_FUNC, 1, 0x2000, 0x20}}, dynamic, dynamicStrings, dynamicStringsSize);
    // Section headers are accessed in place through a cast, so they need an offset that is a
    // multiple of 8.
    while (bytes.size() % 8 != 0)
        bytes.push_back(0);
    image.sectionsAt = bytes.size();
    image.symbolsAt = symbols;
    image.stringsAt = strings;
    auto section = [&](uint32_t type, size_t offset, size_t size, uint32_t link, uint64_t entrySize)
    {
        Elf64_Shdr entry{};
        entry.sh_type = type;
        entry.sh_offset = offset;
        entry.sh_size = size;
        entry.sh_link = link;
        entry.sh_entsize = entrySize;
        Append(bytes, entry);
    };
    section(SHT_NULL, 0, 0, 0, 0);
    // The link field holds the index of the section with the names: 2 here and 4 for the dynamic
    // symbols, so the order of these calls matters.
    section(SHT_SYMTAB, symbols, strings - symbols, 2, sizeof(Elf64_Sym));
    section(SHT_STRTAB, strings, stringsSize, 0, 0);
    section(SHT_DYNSYM, dynamic, dynamicStrings - dynamic, 4, sizeof(Elf64_Sym));
    section(SHT_STRTAB, dynamicStrings, dynamicStringsSize, 0, 0);
    image.Header().e_shoff = image.sectionsAt;
    // Taken after the last Append, since growing the vector would invalidate the reference. The
    // segment's file offset keeps its initial 0, so offset 0 maps to 0x400000.
    Elf64_Phdr& load = *reinterpret_cast<Elf64_Phdr*>(bytes.data() + sizeof(Elf64_Ehdr));
    load.p_type = PT_LOAD;
    load.p_vaddr = 0x400000;
    load.p_filesz = bytes.size();
    return image;
}

// The name found at address with the given buffers; "" for none.
std::string Find(const std::vector<uint8_t>& bytes, uint64_t address, size_t scratchSize = 4096,
                 size_t nameSize = 64)
{
    const ElfByteSource source = MakeElfMemorySource(bytes.data(), bytes.size());
    std::vector<uint8_t> scratch(scratchSize);
    // The filling makes sure that a terminating zero comes from the lookup and not from cleared
    // memory; the extra byte lies beyond the size that the lookup is given.
    std::vector<char> name(nameSize + 1, 'x');
    ElfSymbol symbol;
    if (!FindElfFunctionSymbol(source, address, scratch.data(), scratch.size(), name.data(), nameSize, symbol))
        return "";
    EXPECT_LE(symbol.address, address);
    return name.data();
}

// At 0x1105 both functions match and the inner one wins. 0x1110 is the first address past it and
// falls back to outer, while 0x1200 is the first past outer and finds nothing.
TEST(ElfSymbols, FindsTheInnermostFunctionHoldingTheAddressWhateverTheScratch)
{
    const ElfImage image = MakeImage();
    struct Case
    {
        uint64_t address;
        const char* expected;
    } cases[] = {
        {0x1000, "outer"},    {0x1105, "inner_static"}, {0x1110, "outer"},
        {0x11ff, "outer"},    {0x1200, ""},             {0x2005, "exported"}, // from the dynamic symbols
        {0x3010, ""},                                                         // not a function
        {0x5005, ""},                                                         // not defined here
    };
    // The scratch sizes run from nothing, through one byte less than an entry, to more than the
    // whole table. The answer must be the same for all of them.
    for (size_t scratch : {size_t(0), sizeof(Elf64_Sym) - 1, sizeof(Elf64_Sym), 2 * sizeof(Elf64_Sym) + 5,
                           size_t(4096)})
        for (const Case& test : cases)
            EXPECT_EQ(test.expected, Find(image.bytes, test.address, scratch))
                << std::hex << test.address << " scratch " << std::dec << scratch;
    // Six bytes hold five letters and the terminating zero, so the name is cut to "inner" and the
    // lookup still succeeds.
    EXPECT_EQ("inner", Find(image.bytes, 0x1105, 4096, 6));
}

TEST(ElfSymbols, DamagedFilesAnswerNoSymbolOrSkipTheDamagedEntry)
{
    struct Case
    {
        const char* name;
        // Several values are chosen to overflow sums. With e_shoff at 2^64 - 9, adding the 320
        // bytes of section headers wraps to 311, which looks valid in a file of 664 bytes. With
        // st_size at its maximum, 0x1100 plus the size wraps to 0x10ff, below the start, yet the
        // symbol must still be found.
        std::function<void(ElfImage&)> damage;
        const char* expected; // at 0x1105
    } cases[] = {
        {"intact", [](ElfImage&) {}, "inner_static"},
        {"header cut", [](ElfImage& i) { i.bytes.resize(sizeof(Elf64_Ehdr) - 1); }, ""},
        {"not ELF", [](ElfImage& i) { i.bytes[1] = 'X'; }, ""},
        {"32-bit", [](ElfImage& i) { i.bytes[EI_CLASS] = ELFCLASS32; }, ""},
        {"big-endian", [](ElfImage& i) { i.bytes[EI_DATA] = ELFDATA2MSB; }, ""},
        {"section table cut", [](ElfImage& i) { i.bytes.resize(i.bytes.size() - 1); }, ""},
        {"section table past the end", [](ElfImage& i) { i.Header().e_shoff = ~uint64_t(0) - 8; }, ""},
        {"section count past the end", [](ElfImage& i) { i.Header().e_shnum = 0xffff; }, ""},
        {"section entry size", [](ElfImage& i) { i.Header().e_shentsize = sizeof(Elf64_Shdr) + 8; }, ""},
        {"symbol entry size", [](ElfImage& i) { i.Section(1).sh_entsize = 16; }, ""},
        {"symbols past the end", [](ElfImage& i) { i.Section(1).sh_size = ~uint64_t(0) - 32; }, ""},
        {"string link out of range", [](ElfImage& i) { i.Section(1).sh_link = 99; }, ""},
        {"string link to the symbols", [](ElfImage& i) { i.Section(1).sh_link = 1; }, ""},
        {"strings past the end", [](ElfImage& i) { i.Section(2).sh_offset = i.bytes.size() - 2; }, ""},
        {"name past the strings", [](ElfImage& i) { i.Symbol(2).st_name = uint32_t(i.Section(2).sh_size); },
         "outer"},
        {"name cut by the strings' end",
         [](ElfImage& i) { i.Section(2).sh_size = i.Symbol(2).st_name + 5; }, "inner"},
        {"size wraps", [](ElfImage& i) { i.Symbol(2).st_size = ~uint64_t(0); }, "inner_static"},
    };
    for (const Case& test : cases)
    {
        // Each case gets a new image, so the damage does not add up.
        ElfImage image = MakeImage();
        test.damage(image);
        EXPECT_EQ(test.expected, Find(image.bytes, 0x1105)) << test.name;
    }
}

TEST(ElfSymbols, FileOffsetsMapThroughTheLoadableSegment)
{
    ElfImage image = MakeImage();
    const ElfByteSource source = MakeElfMemorySource(image.bytes.data(), image.bytes.size());
    uint64_t address = 0;
    ASSERT_TRUE(ElfFileOffsetToAddress(source, 0x10, address));
    EXPECT_EQ(0x400010u, address);
    // The offset equal to the file size is the first one past the segment and must be refused.
    EXPECT_FALSE(ElfFileOffsetToAddress(source, image.bytes.size(), address));
    // 32767 program headers of 56 bytes cannot fit in this file, so the table must be rejected
    // even though its first entry is intact.
    image.Header().e_phnum = 0x7fff;
    EXPECT_FALSE(ElfFileOffsetToAddress(MakeElfMemorySource(image.bytes.data(), image.bytes.size()), 0x10, address));
}
} // namespace
