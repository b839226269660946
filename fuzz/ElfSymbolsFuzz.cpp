// Function symbols read out of an ELF file's bytes: the input is a link-time
// address, a file offset, a scratch size and a name size (two bytes each),
// then the file. Nothing is read outside the file (the memory source holds
// exactly its bytes), a found symbol holds the address and its name fits the
// buffer, terminated; the answer does not depend on the scratch size.

#include <string>
#include <vector>

#include "Runtime/Core/Log/ElfSymbols.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
struct Answer
{
    bool found = false;
    std::string name;
    ElfSymbol symbol;
};

Answer Look(const ElfByteSource& source, uint64_t address, size_t scratchSize, size_t nameSize)
{
    std::vector<uint8_t> scratch(scratchSize);
    // One guard byte past the name buffer stays untouched.
    std::vector<char> name(nameSize + 1, '\x7f');
    Answer answer;
    answer.found = FindElfFunctionSymbol(source, address, scratch.empty() ? nullptr : scratch.data(), scratch.size(),
                                         name.data(), nameSize, answer.symbol);
    FUZZ_CHECK(name[nameSize] == '\x7f');
    if (answer.found)
    {
        FUZZ_CHECK(nameSize > 0);
        const size_t length = std::strlen(name.data());
        FUZZ_CHECK(length > 0 && length < nameSize);
        answer.name.assign(name.data(), length);
        FUZZ_CHECK(answer.symbol.address <= address);
        const uint64_t offset = address - answer.symbol.address;
        FUZZ_CHECK(answer.symbol.size == 0 ? offset == 0 : offset < answer.symbol.size);
    }
    return answer;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint64_t address = input.Take<uint16_t>();
    const uint64_t fileOffset = input.Take<uint16_t>();
    const size_t scratchSize = input.Take<uint16_t>() % 2048;
    const size_t nameSize = input.Take<uint16_t>() % 300;
    const std::vector<uint8_t> file = input.TakeRest();
    // An exactly sized copy: a read past its end is a sanitizer fault.
    std::vector<uint8_t> bytes(file);
    const ElfByteSource source = MakeElfMemorySource(bytes.empty() ? nullptr : bytes.data(), bytes.size());

    uint64_t linked = 0;
    if (ElfFileOffsetToAddress(source, fileOffset, linked))
        Look(source, linked, scratchSize, nameSize);

    const Answer chunked = Look(source, address, scratchSize, nameSize);
    const Answer whole = Look(source, address, 1 << 16, nameSize);
    FUZZ_CHECK(chunked.found == whole.found);
    if (chunked.found)
    {
        FUZZ_CHECK(chunked.name == whole.name);
        FUZZ_CHECK(chunked.symbol.address == whole.symbol.address && chunked.symbol.size == whole.symbol.size);
    }
    return 0;
}
