/*
 * Makes and frees the counted link records behind the handles, supplies the type texts behind the
 * user-data tags, and reports calls made off the main thread. A record is born with its target's
 * reference and dies in whichever Release takes the count from 1 to 0.
 */
#include "Runtime/Audio/sound/SoundLink.h"

#include <csignal>
#include <new>

#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Core/Log/CrashHandler.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/Crc32.h"

SoundLink* SoundLink::Create(void* target)
{
    void* memory = ORVEX_MALLOC_ALIGNED(kMemAudio, sizeof(SoundLink), alignof(SoundLink));
    return new (memory) SoundLink(target, kMemAudio);
}

void SoundLink::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied out first because the record's fields may not be read after its
    // destructor has run.
    const MemoryLabel label = m_Label;
    this->~SoundLink();
    ORVEX_FREE(label, this);
}

uint32_t SoundUserDataGeneric::ComputeTag(const char* text)
{
    return ComputeCRC32OfString(text);
}

// The type texts the tags are computed from (kept as the records' tags
// have always been spelled).
template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>()
{
    // The tag is computed from this exact text, so editing a character changes what OwnerOf
    // accepts.
    return "const char *__cdecl SoundUserDataGeneric::GetUserDataString<class SoundChannelInstance>(void)";
}

template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>()
{
    return "const char *__cdecl SoundUserDataGeneric::GetUserDataString<class SoundHandle::Instance>(void)";
}

bool CheckIsMainThread(const char* signature)
{
    if (IsMainThread())
        return true;
    // Without a debugger the error is logged and false returned, without stopping the caller.
    ORVEX_ERROR("Function %s may only be called from main thread!", signature);
    orvex::DefaultExecutionEnvironment environment;
    if (environment.IsDebuggerAttached())
        std::raise(SIGTRAP);
    return false;
}
