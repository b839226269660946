// The kit's free entry points: system creation with its configuration, the
// memory callbacks, the debug level, the result texts and the speaker-mode
// channel counts.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
namespace
{
// Holds the state shared by the whole process: the installed memory callback set, published
// through an atomic pointer, and the stored configuration, guarded by one lock. KitAlloc looks up
// the current set for each block and records it in the block's header, so KitFree never consults
// the global pointer. FMODSystemCreate takes a copy of either the stored configuration or one
// built from the environment and constructs the system from it. The FMODKit functions at the end
// reach a system's inner methods by casting the public interface down to SystemImpl.
struct MemoryCallbacks
{
    MemoryAllocCallback alloc = nullptr;
    MemoryReallocCallback realloc = nullptr;
    MemoryFreeCallback free = nullptr;
    uint32_t typeMask = 0;
};

// Set before systems are created; read on the kit's threads.
std::atomic<MemoryCallbacks*> g_Memory{nullptr};
// Each set sits behind its own unique_ptr because block headers and g_Memory keep its raw address,
// which must not move when the vector grows. Callers hold ConfigLock while they add to it.
std::vector<std::unique_ptr<MemoryCallbacks>>& InstalledMemoryCallbacks()
{
    static std::vector<std::unique_ptr<MemoryCallbacks>> sets;
    return sets;
}
std::atomic<uint32_t> g_DebugLevel{0};

Mutex& ConfigLock()
{
    static Mutex lock;
    return lock;
}
// Tells whether TestConfig holds a configuration to use; while false, its contents are ignored.
bool g_HasConfig = false;
FMODKitConfig& TestConfig()
{
    static FMODKitConfig config;
    return config;
}

// ORVEX_AUDIO_OUTPUT: unset or "none", "wav:<file>", "wav-offline:<file>".
FMODKitConfig ConfigFromEnvironment()
{
    FMODKitConfig config;
    config.mixMode = kFMODMixRealTime;
    const char* value = std::getenv("ORVEX_AUDIO_OUTPUT");
    if (value == nullptr)
        return config;
    std::string text = value;
    std::string file;
    // rfind with position 0 can match only at the start, so this is a prefix test: "wav:out.wav"
    // gives "out.wav". "wav-offline:" does not match "wav:", since its fourth character differs.
    // Text with neither prefix, such as "none", leaves file empty and adds no driver.
    if (text.rfind("wav:", 0) == 0)
        file = text.substr(4);
    else if (text.rfind("wav-offline:", 0) == 0)
    {
        file = text.substr(12);
        config.mixMode = kFMODMixOffline;
    }
    if (!file.empty())
    {
        FMODDriverConfig driver;
        driver.name = "WAV file";
        driver.guid = {{0x4F525657, 0x41564649, 0x4C450000, 0x00000001}};
        config.drivers.push_back(driver);
        config.outputFile = file;
    }
    return config;
}
} // namespace

// Each block starts with a 16-byte header naming the callback set that gave
// it (null: the C library), so it is freed where it came from even after
// FMODMemoryInitialize installed another set. The sets are never freed.
namespace
{
// 16 bytes rather than the size of a pointer, so the address handed out keeps a 16-byte alignment
// of the underlying block.
constexpr uint32_t kHeader = 16;
}

// The largest size accepted is 0xFFFFFFEF, which becomes 0xFFFFFFFF with the header. Size 0 still
// yields a non-null pointer, to a block that is all header.
void* KitAlloc(uint32_t size, uint32_t type)
{
    // The header is added in 32 bits: a size that would wrap is refused.
    if (size > 0xFFFFFFFFu - kHeader)
        return nullptr;
    // Acquire pairs with the release store in FMODMemoryInitialize, so the set's fields are seen
    // filled in. A type outside the set's mask goes to the C library, and the header then records
    // null.
    MemoryCallbacks* memory = g_Memory.load(std::memory_order_acquire);
    if (memory != nullptr && (memory->typeMask & type) == 0)
        memory = nullptr;
    void* block = memory != nullptr ? memory->alloc(size + kHeader, type) : std::malloc(size + kHeader);
    if (block == nullptr)
        return nullptr;
    *static_cast<MemoryCallbacks**>(block) = memory;
    return static_cast<char*>(block) + kHeader;
}

// The pointer must come from KitAlloc, because the bytes before it are read as the header. The
// header alone picks the allocator; type is just passed on to the callback.
void KitFree(void* ptr, uint32_t type)
{
    if (ptr == nullptr)
        return;
    void* block = static_cast<char*>(ptr) - kHeader;
    MemoryCallbacks* memory = *static_cast<MemoryCallbacks**>(block);
    if (memory != nullptr)
        memory->free(block, type);
    else
        std::free(block);
}

// Throws because a new-expression does not check this operator's result for null and would run the
// constructor on it.
void* KitObject::operator new(size_t size)
{
    void* block = KitAlloc(static_cast<uint32_t>(size), kMemoryPersistent);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void KitObject::operator delete(void* ptr)
{
    KitFree(ptr, kMemoryPersistent);
}

// The texts are string literals: they stay valid for the whole run and the caller must not free
// them.
const char* ResultText(int32_t result)
{
    switch (result)
    {
    case kResultOK:
        return "No errors.";
    case kResultFileBad:
        return "The file could not be read or positioned. ";
    case kResultFileCouldNotSeek:
        return "The file could not be positioned at the place asked for. ";
    case kResultFileEOF:
        return "The end of the file was reached before the data asked for. ";
    case kResultFileNotFound:
        return "The file was not found. ";
    case kResultFormat:
        return "Unsupported file or audio format. ";
    case kResultFileNoHandle:
        return "There is no open file behind the handle. ";
    case kResultInvalidFloat:
        return "A value given is not a finite number. ";
    case kResultInvalidHandle:
        return "The object given is not valid. ";
    case kResultInvalidParam:
        return "A value given is outside its range. ";
    case kResultCycle:
        return "The link would close a cycle in the DSP network or the group tree. ";
    case kResultInitialized:
        return "This setting can only be changed before the system is initialised. ";
    case kResultMemory:
        return "Not enough memory. ";
    case kResultOutputAllocated:
        return "The output device is held by another program. ";
    case kResultOutputInit:
        return "Error initializing output device. ";
    case kResultUninitialized:
        return "The system is not initialised. ";
    case kResultUnsupported:
        return "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
               "specified. ";
    case kResultWavBitsPerSample:
        return "The WAV header gives a sample size its format has no samples of (PCM takes 8, 16, 24 or 32 bits, "
               "float 32 or 64). ";
    case kResultWavBlockAlign:
        return "The WAV header's block align is not its channel count times its sample size in bytes. ";
    case kResultWavByteRate:
        return "The WAV header's byte rate is not its sample rate times its block align. ";
    case kResultWavDataTruncated:
        return "The WAV data chunk is cut short: the file ends before the length its header gives. ";
    default:
        return "Unknown error.";
    }
}

int32_t SpeakerModeChannels(int32_t speakerMode)
{
    // Indexed by the mode's value, so the entries must follow the enum's order and end at
    // kSpeakerModeMatrixStereo; value 5 gives 6 channels. Out-of-range values count as stereo.
    static const int32_t kChannels[] = {2, 1, 2, 4, 5, 6, 8, 2};
    if (speakerMode < 0 || speakerMode > kSpeakerModeMatrixStereo)
        return 2;
    return kChannels[speakerMode];
}
} // namespace FMOD

FMOD::Result FMODSystemCreate(FMOD::System** system)
{
    if (system == nullptr)
        return FMOD::kResultInvalidParam;
    *system = nullptr;
    FMODKitConfig config;
    {
        // The lock covers just the copy, so the system is constructed without holding it. With no
        // stored configuration, the environment is read anew at each creation.
        Mutex::AutoLock lock(FMOD::ConfigLock());
        config = FMOD::g_HasConfig ? FMOD::TestConfig() : FMOD::ConfigFromEnvironment();
    }
    if (config.createResult != FMOD::kResultOK)
        return config.createResult;
    *system = new FMOD::SystemImpl(config);
    return FMOD::kResultOK;
}

FMOD::Result FMODMemoryInitialize(void* pool, int32_t, FMOD::MemoryAllocCallback alloc,
                                  FMOD::MemoryReallocCallback realloc, FMOD::MemoryFreeCallback free, uint32_t typeMask)
{
    if (pool != nullptr)
        return FMOD::kResultUnsupported;
    // The two callbacks come as a pair. With both null, new blocks go back to the C library, while
    // older blocks still return to the set in their header.
    if ((alloc == nullptr) != (free == nullptr))
        return FMOD::kResultInvalidParam;
    FMOD::MemoryCallbacks* installed = nullptr;
    if (alloc != nullptr)
    {
        // Every set stays for the program's life: a kit thread may still be
        // reading the one this call replaces.
        Mutex::AutoLock lock(FMOD::ConfigLock());
        FMOD::InstalledMemoryCallbacks().push_back(std::make_unique<FMOD::MemoryCallbacks>());
        installed = FMOD::InstalledMemoryCallbacks().back().get();
        installed->alloc = alloc;
        installed->realloc = realloc;
        installed->free = free;
        installed->typeMask = typeMask;
    }
    // Published last, after the fields are filled, so a thread that loads the pointer never sees a
    // half-written set.
    FMOD::g_Memory.store(installed, std::memory_order_release);
    return FMOD::kResultOK;
}

FMOD::Result FMODDebugGetLevel(uint32_t* level)
{
    if (level == nullptr)
        return FMOD::kResultInvalidParam;
    *level = FMOD::g_DebugLevel.load(std::memory_order_relaxed);
    return FMOD::kResultOK;
}

FMOD::Result FMODDebugSetLevel(uint32_t level)
{
    {
        Mutex::AutoLock lock(FMOD::ConfigLock());
        // A stored configuration can make this call fail, and the level then keeps its old value.
        if (FMOD::g_HasConfig && FMOD::TestConfig().debugLevelResult != FMOD::kResultOK)
            return FMOD::TestConfig().debugLevelResult;
    }
    FMOD::g_DebugLevel.store(level, std::memory_order_relaxed);
    return FMOD::kResultOK;
}

// Replaces any earlier configuration and takes precedence over the environment in later
// FMODSystemCreate calls.
void FMODKitSetConfig(const FMODKitConfig& config)
{
    Mutex::AutoLock lock(FMOD::ConfigLock());
    FMOD::TestConfig() = config;
    FMOD::g_HasConfig = true;
}

void FMODKitClearConfig()
{
    Mutex::AutoLock lock(FMOD::ConfigLock());
    FMOD::g_HasConfig = false;
}

void FMODKitSetDrivers(FMOD::System* system, const std::vector<FMODDriverConfig>& drivers)
{
    // The cast is unchecked, so system must be a live object made by FMODSystemCreate; the same
    // holds for the two functions below.
    static_cast<FMOD::SystemImpl*>(system)->SetDrivers(drivers);
}

FMOD::Result FMODKitStep(FMOD::System* system, uint32_t frames)
{
    return static_cast<FMOD::SystemImpl*>(system)->MixFrames(frames);
}

std::string FMODKitOutputPath(FMOD::System* system)
{
    return static_cast<FMOD::SystemImpl*>(system)->OutputPath();
}
