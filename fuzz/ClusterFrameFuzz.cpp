// The slave's frame reader over fuzzed blocks. The first byte gives the
// number of local cluster inputs (0..15); the rest is the block. Whatever
// the block: one that does not read changes nothing of the random state,
// the input state, the time state or the cluster inputs; one that reads
// writes a frame that reads back to the same writing.

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/Networking/Cluster/ClusterRenderer.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
std::vector<uint8_t> Frame()
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteEngineClusterFrame(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct Managers
{
    explicit Managers(int inputs)
    {
        SetManagerInContext(kTimeManagerSlot, time.object);
        SetManagerInContext(kInputManagerSlot, input.object);
        SetManagerInContext(kClusterInputManagerSlot, cluster.object);
        for (int i = 0; i < inputs; ++i)
        {
            const std::string name = "input" + std::to_string(i);
            cluster.object->AddInput(name.c_str(), "Device", "", i, i % 4);
        }
    }
    ~Managers()
    {
        SetManagerInContext(kTimeManagerSlot, nullptr);
        SetManagerInContext(kInputManagerSlot, nullptr);
        SetManagerInContext(kClusterInputManagerSlot, nullptr);
    }
    TypedObjectHolder<TimeManager> time;
    TypedObjectHolder<InputManager> input;
    TypedObjectHolder<ClusterInputManager> cluster;
};
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Managers managers(data[0] % 16);
    const std::vector<uint8_t> before = Frame();
    if (!ReadEngineClusterFrame(data + 1, size - 1))
    {
        FUZZ_CHECK(Frame() == before);
        return 0;
    }
    const std::vector<uint8_t> written = Frame();
    FUZZ_CHECK(ReadEngineClusterFrame(written.data(), written.size()));
    FUZZ_CHECK(Frame() == written);
    return 0;
}

// Seeds: the frames of managers with 0, 1 and 5 cluster inputs.
void SeedClusterFrame(const std::filesystem::path& folder)
{
    for (int inputs : {0, 1, 5})
    {
        Managers managers(inputs);
        managers.cluster.object->SetAxis("input1", 0.5f);
        managers.time.object->SetTime(1.0, 2.0, 2.0, 9);
        std::vector<uint8_t> seed = {uint8_t(inputs)};
        const std::vector<uint8_t> frame = Frame();
        seed.insert(seed.end(), frame.begin(), frame.end());
        FuzzSeed(folder, "cluster_frame", ("inputs" + std::to_string(inputs)).c_str(), seed);
    }
}
FUZZ_SEEDS(SeedClusterFrame)
