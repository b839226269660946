// The engine's read of an assembly file before the scripting runtime sees
// it: the input is the data folder's "Managed/OrvexEngine.dll", which a
// MonoManager naming it reloads as the player's start-up does (the file
// read whole through the virtual file system, then handed to the system's
// runtime as an image), with the player's engine (PlayerFuzzSupport.h).
// Each input lies in a data folder of its own, so the runtime, which keeps
// what it loaded by path, reads every one. The engine hands the bytes over
// unchecked, and the runtime's image reader is not hardened: some damaged
// images crash inside it within a minute of fuzzing, so run this target with
// -fork=1 -ignore_crashes=1 until images are checked before they are handed
// over. Properties: the reload fails
// exactly when no engine image is kept, and a failed one fails again the
// same way.

#include <string>

#include "Runtime/Mono/MonoManager.h"
#include "fuzz/PlayerFuzzSupport.h"

namespace
{
uint64_t s_Inputs = 0;
} // namespace

FUZZ_INITIALIZER(fuzzplayer::Initialize())

FUZZ_PLAYER_LEAK_SUPPRESSIONS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = "mem:/fuzz/" + std::to_string(++s_Inputs);
    const std::string engine = folder + "/Managed/OrvexEngine.dll";
    if (!fuzzplayer::WriteFile(engine.c_str(), data, size))
        return 0;
    SetFileSystemCurrentDirectory(folder.c_str());
    {
        fuzzobjects::TypedObjectHolder<MonoManager> manager;
        dynamic_array<CoreString> names;
        names.push_back(CoreString("OrvexEngine.dll"));
        manager.object->SetAssemblyNames(names);
        MonoManager::ReloadTimer timer;
        const bool failed = manager.object->ReloadAssemblies(timer) == MonoManager::kReloadFailed;
        FUZZ_CHECK(failed == (manager.object->GetAssemblyImage(0) == nullptr));
        if (failed)
            FUZZ_CHECK(manager.object->ReloadAssemblies(timer) == MonoManager::kReloadFailed);
    }
    GetFileSystem()->DeletePath(engine.c_str(), false);
    return 0;
}
