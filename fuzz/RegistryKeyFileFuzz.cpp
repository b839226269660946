// The registry's key file (the values of one key): whatever the bytes, the
// reader either refuses them or gives records that the writer turns back
// into exactly the same bytes (the form has no slack), with names free of
// zero bytes and every record's data inside the file.

#include <vector>

#include "Kits/Win32/Win32Registry.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<win32::RegistryValueRecord> values;
    if (!win32::ParseRegistryKeyFile(data, size, values))
    {
        FUZZ_CHECK(values.empty() || size >= 4);
        return 0;
    }
    size_t total = 0;
    for (const win32::RegistryValueRecord& value : values)
    {
        FUZZ_CHECK(value.name.find('\0') == std::string::npos);
        total += 12 + value.name.size() + value.data.size();
    }
    if (size == 0)
    {
        FUZZ_CHECK(values.empty());
        return 0;
    }
    FUZZ_CHECK(total + 4 == size);
    std::vector<uint8_t> written = win32::WriteRegistryKeyFile(values);
    FUZZ_CHECK(written.size() == size && std::equal(written.begin(), written.end(), data));
    return 0;
}
