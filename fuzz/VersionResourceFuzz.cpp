// Version resources of executable images (Kits/Win32/Win32Version.h): the
// input is read both as a PE image and as a bare resource. Whatever the
// bytes, a found resource lies inside the image, and every query answers a
// pointer whose length stays inside the block the caller holds, with the
// 8-bit texts terminated.

#include <cstring>
#include <vector>

#include "Kits/Win32/Win32Version.h"
#include "fuzz/FuzzSupport.h"

namespace
{
void QueryBlock(const uint8_t* resource, size_t length)
{
    std::vector<uint8_t> block(win32::GetVersionBlockSize(length));
    win32::MakeVersionBlock(resource, length, block.data());
    const uint8_t* begin = block.data();
    const uint8_t* end = begin + block.size();
    const char* queries[] = {
        "\\",
        "\\VarFileInfo\\Translation",
        "\\StringFileInfo\\040904b0\\CompanyName",
        "\\StringFileInfo\\040904b0\\FileDescription",
        "\\StringFileInfo\\040904B0\\ProductName",
        "\\StringFileInfo",
        "\\\\StringFileInfo\\\\040904b0\\\\ProductName\\",
    };
    for (const char* query : queries)
    {
        void* value = nullptr;
        uint32_t size = 0;
        if (!win32::VerQueryValueA(block.data(), query, &value, &size))
            continue;
        const uint8_t* at = static_cast<const uint8_t*>(value);
        FUZZ_CHECK(at >= begin && at <= end && size <= size_t(end - at));
        if (std::strncmp(query, "\\StringFileInfo\\", 16) == 0 && std::strchr(query + 16, '\\') != nullptr &&
            at >= begin + 4 + length)
            FUZZ_CHECK(size < size_t(end - at) && at[size] == 0);
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t offset = 0;
    size_t length = 0;
    if (win32::FindVersionResource(data, size, offset, length))
    {
        FUZZ_CHECK(offset <= size && length <= size - offset && length >= 6);
        QueryBlock(data + offset, length);
    }
    QueryBlock(data, size);
    return 0;
}
