// The first bytes of a native plug-in file against a plain model: an ELF
// header needs the four magic bytes and room for the machine field, the
// machine is read in the header's own byte order, and only a whole 64-byte
// header of a little-endian 64-bit shared object of this machine may be
// handed to the dynamic loader.

#include "Runtime/PlayerLoop/NativePlugins.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool elf = size >= 20 && data[0] == 0x7f && data[1] == 'E' && data[2] == 'L' && data[3] == 'F';
    bool little = elf && data[5] == 1;
    uint16_t machine = !elf ? 0 : little ? uint16_t(data[18] | data[19] << 8) : uint16_t(data[19] | data[18] << 8);
    uint16_t type = !elf ? 0 : little ? uint16_t(data[16] | data[17] << 8) : uint16_t(data[17] | data[16] << 8);
    bool loadable = elf && size >= 64 && little && data[4] == 2 && type == 3 && machine == 62;

    LibraryHeader header;
    FUZZ_CHECK(ParseLibraryHeader(data, size, header) == elf);
    FUZZ_CHECK(header.elf == elf);
    FUZZ_CHECK(header.machine == machine);
    FUZZ_CHECK(header.sharedObjectOfThisMachine == loadable);
    return 0;
}
