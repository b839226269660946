// Keeps a TempJobAlloc block alive for five frames: the memory frame
// maintenance prints the four-frames warning on standard output.

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/CoreStartup.h"

int main()
{
    InitializeCore();
    void* block = ORVEX_MALLOC(kMemTempJobAlloc, 256);
    for (int frame = 0; frame < 5; ++frame)
        GetMemoryManager().FrameMaintenance(false);
    ORVEX_FREE(kMemTempJobAlloc, block);
    CleanupCore();
    return 0;
}
