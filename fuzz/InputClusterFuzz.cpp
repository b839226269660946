// The input manager's cluster state record read from bytes. Whatever the
// bytes: a record that reads writes a record that reads back to the same
// writing, and no key code outside 0..569 is ever set; a record that does
// not read leaves the manager as it was.

#include "Runtime/PlayerLoop/InputManager.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
std::vector<uint8_t> Written(const InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    input.WriteClusterState(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    for (size_t i = 0; i < size; ++i)
        stored.push_back(data[i]);

    TypedObjectHolder<InputManager> first;
    const std::vector<uint8_t> fresh = Written(*first.object);
    if (!first.object->ReadClusterState(stored))
    {
        FUZZ_CHECK(Written(*first.object) == fresh);
        return 0;
    }
    int32_t firstDown = 0;
    first.object->GetFirstKeyDown(firstDown);
    FUZZ_CHECK(firstDown >= 0 && firstDown < kKeyCodeCount);
    first.object->ProcessInput(0.02);
    const std::vector<uint8_t> native = Written(*first.object);

    TypedObjectHolder<InputManager> again;
    dynamic_array<uint8_t> nativeArray(kMemTempAlloc);
    for (uint8_t byte : native)
        nativeArray.push_back(byte);
    FUZZ_CHECK(again.object->ReadClusterState(nativeArray));
    FUZZ_CHECK(Written(*again.object) == native);
    return 0;
}

// The input cluster target's seeds: a fresh manager's record and one with
// keys, joysticks and motion.
void SeedInputCluster(const std::filesystem::path& folder)
{
    InputManager* input = static_cast<InputManager*>(
        Object::Produce(&InputManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    input->WriteClusterState(bytes);
    FuzzSeed(folder, "input_cluster", "fresh", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    input->SetKeyState(569, true);
    input->SetKeyState('a', true);
    input->SetJoystickAxis(3, 1, 0.5f);
    input->SetMouseDelta(1, -2, 0, 3);
    input->GetAxes().resize_initialized(2);
    input->WriteClusterState(bytes);
    FuzzSeed(folder, "input_cluster", "pressed", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    DestroyAndFreeObject(input);
}
FUZZ_SEEDS(SeedInputCluster)
