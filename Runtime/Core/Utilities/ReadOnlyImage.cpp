/*
 * Answers whether an address falls in a non-writable loaded segment of the running program. The
 * first query walks the loader's list once and keeps the address ranges; later queries only
 * compare against them.
 */
#include "Runtime/Core/Utilities/ReadOnlyImage.h"

#include <link.h>

#include <cstdint>

namespace
{
struct Segment
{
    uintptr_t begin;
    uintptr_t end;
};

// Segments beyond the eighth are not recorded, so addresses in them answer false.
constexpr int kMaxSegments = 8;

struct ReadOnlySegments
{
    Segment segments[kMaxSegments] = {};
    int count = 0;
};

// The first object the loader lists is the program itself.
int CollectProgramSegments(dl_phdr_info* info, size_t, void* data)
{
    ReadOnlySegments& found = *static_cast<ReadOnlySegments*>(data);
    for (int i = 0; i < info->dlpi_phnum && found.count < kMaxSegments; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0 || header.p_memsz == 0)
            continue;
        // Header addresses are relative to where the image was loaded, so the load base is added.
        const uintptr_t begin = uintptr_t(info->dlpi_addr + header.p_vaddr);
        found.segments[found.count++] = Segment{begin, begin + uintptr_t(header.p_memsz)};
    }
    // A non-zero return stops dl_iterate_phdr after its first object.
    return 1;
}

const ReadOnlySegments& ProgramSegments()
{
    // Initialisation of a function-local static runs once, even with concurrent first callers.
    static const ReadOnlySegments segments = []
    {
        ReadOnlySegments found;
        dl_iterate_phdr(CollectProgramSegments, &found);
        return found;
    }();
    return segments;
}
} // namespace

bool IsInReadOnlyImage(const void* address)
{
    const ReadOnlySegments& found = ProgramSegments();
    const uintptr_t at = uintptr_t(address);
    for (int i = 0; i < found.count; ++i)
        if (at >= found.segments[i].begin && at < found.segments[i].end)
            return true;
    return false;
}
