// The Direct3D 12 compute probe: on Mesa's software device through the
// kit, tools/dxbc-writer's kernels run through the device's compute path
// and their buffers are read back with GetComputeBufferData:
//   "<folder>/direct.out"    4096 words of the 3i + 1 kernel, 64 groups
//   "<folder>/indirect.out"  the same kernel dispatched from an argument
//                            buffer holding (64, 1, 1)
//   "<folder>/append.out"    the count (copied from the counter), then the
//                            256 words of an append buffer into which 3
//                            groups appended 2i + 5
// compute_probe_check.py computes the expected words on its own.
//   d3d12-compute-probe <folder>

#include <cstdio>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12ComputeBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
using namespace d3d12backend;

// Kept a multiple of 64, because the dispatches below divide by 64 to get the group count: 4096 /
// 64 = 64. A remainder would be dropped by the division.
constexpr uint32_t kElements = 4096;
constexpr uint32_t kAppendCapacity = 256;

// Gives the Win32 loader the one-argument shape that D3DSystemModules holds. The error output is
// passed as null, so a failure shows only in the returned pointer.
void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

// The file is closed even after a short write, and a failing close counts as a failure because
// buffered words may reach the disk only then. Words are stored in the host's byte order.
bool Write(const std::string& path, const std::vector<uint32_t>& words)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(words.data(), 4, words.size(), file) == words.size();
    return std::fclose(file) == 0 && written;
}

// Binds one buffer as the output at point 0. It is called before each dispatch, since the kernels
// find their destination through this binding and not through a dispatch argument. The update only
// points at the local arrays, which live until this function returns.
void BindOutput(GfxDeviceD3D12& core, ComputeBufferID buffer)
{
    const ComputeBufferID out[1] = {buffer};
    const uint32_t points[1] = {0};
    ComputeResourceUpdate update;
    update.outCount = 1;
    update.outBufferIds = out;
    update.outBindPoints = points;
    core.UpdateComputeResources(update);
}

// `count` is in words while the device call takes bytes, hence the factor of 4. The vector starts
// zeroed, so words the call does not fill read as 0.
std::vector<uint32_t> Read(GfxDeviceD3D12& core, ComputeBufferID buffer, uint32_t count)
{
    std::vector<uint32_t> words(count, 0);
    core.GetComputeBufferData(buffer, words.data(), count * 4, 0);
    return words;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: d3d12-compute-probe <folder>\n");
        return 1;
    }
    // Static storage keeps the table at a valid address for the rest of the run, since the setter
    // is handed a pointer to it.
    static const D3DSystemModules modules = {&KitLoad, &KitExport};
    // The loader functions and the kit's modules are both in place before the device is created
    // below.
    SetD3DSystemModules(&modules);
    if (!d3d12kit::RegisterD3D12KitModules())
    {
        std::printf("d3d12: no kit\n");
        return 2;
    }
    ParseGfxDeviceArgs();
    // The compute calls are made on the derived type. The cast keeps a null pointer null, so the
    // test below still catches a failed creation.
    GfxDeviceD3D12* core = static_cast<GfxDeviceD3D12*>(CreateGfxDeviceD3D12());
    if (core == nullptr)
    {
        std::printf("d3d12: no device\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<uint8_t> store = dxbcwriter::WriteStructuredStoreComputeProgram();
    const std::vector<uint8_t> append = dxbcwriter::WriteAppendComputeProgram();
    intptr_t storeProgram = core->CreateComputeProgram(store.data(), store.size());
    intptr_t appendProgram = core->CreateComputeProgram(append.data(), append.size());
    // The caller picks these ids, so they must be distinct; the creation calls below tie each one
    // to its buffer.
    const ComputeBufferID direct = 1, indirect = 2, arguments = 3, appended = 4, count = 5;
    core->CreateComputeBuffer(direct, kElements, 4, 0);
    core->CreateComputeBuffer(indirect, kElements, 4, 0);
    // Three 4-byte words, one for each group count of an indirect dispatch (x, y, z).
    core->CreateComputeBuffer(arguments, 3, 4, kD3D12ComputeBufferIndirectArguments);
    core->CreateComputeBuffer(appended, kAppendCapacity, 4, kD3D12ComputeBufferAppend);
    core->CreateComputeBuffer(count, 1, 4, kD3D12ComputeBufferRaw);

    BindOutput(*core, direct);
    core->DispatchComputeProgram(storeProgram, kElements / 64, 1, 1);
    const uint32_t groups[3] = {kElements / 64, 1, 1};
    // The arguments must be uploaded before the indirect dispatch that reads them. They repeat the
    // direct dispatch's counts, so both output files should hold the same words.
    core->SetComputeBufferData(arguments, groups, sizeof groups, 0);
    BindOutput(*core, indirect);
    core->DispatchComputeProgramIndirect(storeProgram, arguments, 0);
    BindOutput(*core, appended);
    core->DispatchComputeProgram(appendProgram, 3, 1, 1);
    // The append counter is not part of the buffer's elements, so it is copied into a one-word
    // buffer that Read can fetch.
    core->CopyComputeBufferCount(appended, count, 0);

    // The count goes first and the whole capacity follows, used or not: 1 + 256 = 257 words, or
    // 1028 bytes.
    std::vector<uint32_t> appendWords = Read(*core, count, 1);
    const std::vector<uint32_t> contents = Read(*core, appended, kAppendCapacity);
    appendWords.insert(appendWords.end(), contents.begin(), contents.end());
    // The chain stops at the first file that fails, so later buffers are then neither read nor
    // written. The result is tested only after the cleanup, which runs either way.
    const bool written = Write(folder + "/direct.out", Read(*core, direct, kElements)) &&
                         Write(folder + "/indirect.out", Read(*core, indirect, kElements)) &&
                         Write(folder + "/append.out", appendWords);
    for (ComputeBufferID id : {direct, indirect, arguments, appended, count})
        core->DestroyComputeBuffer(id);
    core->DestroyComputeProgram(storeProgram);
    core->DestroyComputeProgram(appendProgram);
    // Rendering is finished before the device is deleted; what is printed afterwards comes from
    // appendWords, a copy in main memory.
    core->FinishRendering();
    ORVEX_DELETE(core, kMemGfxDevice);
    if (!written)
    {
        std::fprintf(stderr, "d3d12-compute-probe: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("compute: %u elements, %u appended\n", kElements, appendWords[0]);
    return 0;
}
