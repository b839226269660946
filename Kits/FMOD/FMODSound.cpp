// The kit's sounds: System::createSound (samples, compressed samples,
// streams, open-user and open-raw sounds, non-blocking opens on the loader
// thread), the sound queries and data, the stream refill (the stream thread,
// or the mixer in step and offline modes), recording from the configured
// WAV-file record drivers, and the wave data and spectrum of the last mixed
// frames.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <sndfile.h>

#include "Kits/FMOD/FMODInternal.h"
#include "Runtime/Core/Threads/PlatformThread.h"

namespace FMOD
{
namespace
{
// The most frames decoded in one call, and also the least a stream ring or a sample's first block
// is sized for.
constexpr uint32_t kChunkFrames = 4096;

// PCM from an open-user sound's read callback (streams).
class UserDecoder final : public Decoder
{
public:
    // The sound is borrowed. It owns the stream that owns this decoder, so it outlives the
    // pointer.
    explicit UserDecoder(SoundImpl* sound) : m_Sound(sound) {}

    // A read gives all the frames asked for or none. kResultNotReady sets starved, which
    // FillStream takes as "try again later"; another failure gives 0 without the flag, which it
    // takes as the end of the data.
    uint32_t Read(float* out, uint32_t count) override
    {
        int32_t bytes = SampleFormatBytes(m_Sound->format);
        size_t frameBytes = static_cast<size_t>(bytes) * static_cast<size_t>(channels);
        // The callback is asked in bytes of the sound's own format: 4096 frames of 16-bit stereo
        // are 16384 bytes, turned into 8192 floats below.
        m_Bytes.resize(static_cast<size_t>(count) * frameBytes);
        Result result = m_Sound->info.pcmReadCallback(m_Sound, m_Bytes.data(), static_cast<uint32_t>(m_Bytes.size()));
        if (result == kResultNotReady)
        {
            starved = true;
            return 0;
        }
        if (result != kResultOK)
            return 0;
        for (size_t i = 0; i < static_cast<size_t>(count) * static_cast<size_t>(channels); ++i)
            out[i] = SampleToFloat(m_Bytes.data() + i * static_cast<size_t>(bytes), m_Sound->format);
        return count;
    }

    bool Seek(uint64_t frame) override
    {
        // Without a position callback a return to the start is accepted though nobody is told of
        // it, so a loop from frame 0 simply goes on reading. Any other target fails.
        if (m_Sound->info.pcmSetPositionCallback == nullptr)
            return frame == 0;
        return m_Sound->info.pcmSetPositionCallback(m_Sound, 0, static_cast<uint32_t>(frame), kTimeUnitPCM) ==
               kResultOK;
    }

private:
    SoundImpl* m_Sound;
    std::vector<uint8_t> m_Bytes;
};

// Used for the format a stream reports; its ring holds floats whatever this says. Depths not
// listed, 0 among them, answer 16-bit.
SampleFormat FormatOfBits(int32_t bits)
{
    switch (bits)
    {
    case 8:
        return kSampleFormatPCM8;
    case 24:
        return kSampleFormatPCM24;
    case 32:
        return kSampleFormatFloat;
    default:
        return kSampleFormatPCM16;
    }
}

// Lets a caller pass null for the answers it does not want.
template<typename T>
void Put(T* out, T value)
{
    if (out != nullptr)
        *out = value;
}

// Always terminates what it writes, cutting the text if need be: "Speaker" into 5 bytes gives
// "Spea". With a null buffer or no room nothing is written.
void CopyText(char* out, int32_t length, const std::string& text)
{
    if (out == nullptr || length <= 0)
        return;
    size_t n = std::min(static_cast<size_t>(length - 1), text.size());
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}
} // namespace

// ---- opening

// The sound's own bytes: the span of memory (open-memory) or of the file.
Result SoundImpl::OpenSpan(std::unique_ptr<ByteSource>* source)
{
    if (mode & kModeOpenMemory)
    {
        // Memory has no end of its own, so a length is required. The offset is checked before the
        // subtraction below, which is unsigned and would wrap: a length of 1000 with an offset of
        // 200 leaves 800 bytes, while an offset of 1000 is refused.
        if (memory == nullptr || info.length == 0 || info.fileOffset >= info.length)
            return kResultInvalidParam;
        *source = std::make_unique<MemorySource>(memory + info.fileOffset, info.length - info.fileOffset);
        return kResultOK;
    }
    auto file = std::make_unique<FileSpanSource>(files, info.userData);
    Result result = file->Open(name.c_str(), info.fileOffset, info.length);
    // The source is handed over only when the file opened; on failure the caller's pointer is left
    // alone.
    if (result == kResultOK)
        *source = std::move(file);
    return result;
}

// Makes a decoder with a source of its own, so that several can read the same sound at different
// positions. Once a compressed sample's encoded bytes are in memory they are read from there and
// the span is not opened again.
Result SoundImpl::OpenSourceDecoder(int32_t linkIndex, std::unique_ptr<Decoder>* decoder, bool exactLength)
{
    std::unique_ptr<ByteSource> source;
    if (kind == kCompressed && data != nullptr)
        source = std::make_unique<MemorySource>(data, static_cast<size_t>(dataBytes));
    else if (Result result = OpenSpan(&source); result != kResultOK)
        return result;
    // Filled in every case but passed on only for open-raw sounds, where no header states the
    // layout.
    RawLayout raw;
    raw.format = info.format;
    raw.channels = info.numChannels;
    raw.rate = info.defaultFrequency;
    return OpenDecoder(std::move(source), info.suggestedSoundType, (mode & kModeOpenRaw) ? &raw : nullptr, linkIndex,
                       decoder, exactLength);
}

Result SoundImpl::Open()
{
    // Runs on the thread that calls createSound or on the loader thread; whoever calls it
    // publishes the open state afterwards. A failure part way may leave a block or subsounds
    // behind, which ReleaseSound frees.
    if (mode & kModeOpenUser)
    {
        int32_t bytes = SampleFormatBytes(info.format);
        // These checks keep the frame size from being 0 before the length is divided by it.
        if (info.numChannels <= 0 || info.numChannels > 16 || info.defaultFrequency <= 0 || bytes == 0)
            return kResultInvalidParam;
        uint64_t frameBytes = static_cast<uint64_t>(bytes) * static_cast<uint64_t>(info.numChannels);
        type = kSoundTypeUser;
        format = info.format;
        channels = info.numChannels;
        bits = bytes * 8;
        defaultFrequency = static_cast<float>(info.defaultFrequency);
        // A length of all ones stands for a sound without end. Otherwise bytes become whole frames
        // and a remainder is dropped: 1001 bytes at 4 per frame are 250 frames.
        frames = info.length == 0xFFFFFFFFu ? kEndless : info.length / frameBytes;
        if (frames == 0)
            return kResultInvalidParam;
        if (kind == kStream && info.pcmReadCallback != nullptr)
        {
            auto decoder = std::make_unique<UserDecoder>(this);
            decoder->type = type;
            decoder->channels = channels;
            decoder->rate = info.defaultFrequency;
            decoder->frames = frames;
            stream = std::make_unique<StreamRing>();
            stream->decoder = std::move(decoder);
        }
        else
        {
            // A block in memory needs a known size, so an endless sound has to be a stream with a
            // read callback.
            if (frames == kEndless)
                return kResultInvalidParam;
            // Whatever kind was asked for, an open-user sound that gets here is kept as plain
            // samples in its own format.
            kind = kSample;
            dataBytes = frames * frameBytes;
            data = static_cast<uint8_t*>(KitAlloc(static_cast<uint32_t>(dataBytes), kMemorySampleData));
            if (data == nullptr)
                return kResultMemory;
            // Cleared first, so that the bytes are defined when there is no callback or when it
            // stops early.
            std::memset(data, 0, static_cast<size_t>(dataBytes));
            if (info.pcmReadCallback != nullptr)
            {
                // The callback fills the block piece by piece, the last piece being what is left:
                // 40000 bytes at the default size come as 16384, 16384 and 7232.
                uint32_t chunk = info.decodeBufferSize > 0 ? info.decodeBufferSize : 16384;
                for (uint64_t at = 0; at < dataBytes; at += chunk)
                {
                    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk, dataBytes - at));
                    // A callback that fails ends the filling but not the open; the sound keeps its
                    // full length.
                    if (info.pcmReadCallback(this, data + at, n) != kResultOK)
                        break;
                }
            }
        }
    }
    else
    {
        if (kind == kCompressed)
        {
            // The encoded bytes of the span, kept in memory.
            std::unique_ptr<ByteSource> source;
            if (Result result = OpenSpan(&source); result != kResultOK)
                return result;
            // The upper bound keeps the size within the 32 bits KitAlloc is given.
            if (source->Size() == 0 || source->Size() > 0x7FFFFFFF)
                return kResultFormat;
            dataBytes = source->Size();
            data = static_cast<uint8_t*>(KitAlloc(static_cast<uint32_t>(dataBytes), kMemorySampleData));
            if (data == nullptr)
                return kResultMemory;
            if (source->Read(data, static_cast<size_t>(dataBytes)) != dataBytes)
                return kResultFileBad;
        }
        std::unique_ptr<Decoder> decoder;
        // A sample asks for no exact length, because decoding it below counts the frames anyway.
        // The other kinds rely on the length the decoder states.
        Result result = OpenSourceDecoder(link, &decoder, kind != kSample);
        if (result != kResultOK)
            return result;
        type = decoder->type;
        channels = decoder->channels;
        bits = decoder->bits;
        defaultFrequency = static_cast<float>(decoder->rate);
        frames = decoder->frames;
        // Several links in one source become subsounds, one per link. The parent test stops a
        // subsound, whose source shows the same links, from splitting again.
        if (parent == nullptr && decoder->links > 1)
            for (int32_t i = 0; i < decoder->links; ++i)
            {
                SoundImpl* child = new SoundImpl();
                child->system = system;
                child->parent = this;
                child->name = name;
                child->mode = mode;
                child->kind = kind;
                child->info = info;
                child->files = files;
                child->memory = memory;
                child->link = i;
                if (kind == kCompressed)
                {
                    child->data = data;
                    child->dataBytes = dataBytes;
                }
                // Listed before it is opened, so that ReleaseSound finds and deletes it even if
                // its open fails.
                subSounds.push_back(child);
                child->openResult = child->Open();
                // Each link publishes its state before the parent's is published, so whoever sees
                // the parent ready finds its links settled. One failed link fails the whole sound.
                child->openState.store(child->openResult == kResultOK ? kOpenStateReady : kOpenStateError,
                                       std::memory_order_release);
                if (child->openResult != kResultOK)
                    return child->openResult;
            }
        if (kind == kSample)
        {
            // Decoded straight into the sample's block, sized for the length
            // the file states (at most ten minutes: the header may lie) and
            // doubled when the decoder gives more.
            const uint64_t frameBytes = static_cast<uint64_t>(channels) * sizeof(float);
            const uint64_t kMaxBytes = 0x7FFFFFFF;
            // The one extra frame lets the decoder report its end without a regrowth. For 100000
            // stereo frames the block is 100001 * 8 = 800008 bytes; after 800000 used there is
            // still room for one frame, the next read gives 0 and the loop ends.
            uint64_t capacity =
                (std::max<uint64_t>(std::min<uint64_t>(frames, 48000 * 600), kChunkFrames) + 1) * frameBytes;
            uint64_t used = 0;
            data = static_cast<uint8_t*>(KitAlloc(static_cast<uint32_t>(capacity), kMemorySampleData));
            for (;;)
            {
                // Tested at the top of the loop so that it covers both the first block and a
                // failed regrowth, after which data is null.
                if (data == nullptr)
                    return kResultMemory;
                // Doubling starts only when not even one whole frame fits. The old block is freed
                // whether or not the larger one was granted, so a failure leaks nothing.
                if (used + frameBytes > capacity)
                {
                    uint64_t larger = capacity * 2;
                    if (larger > kMaxBytes)
                        return kResultMemory;
                    uint8_t* grown = static_cast<uint8_t*>(KitAlloc(static_cast<uint32_t>(larger), kMemorySampleData));
                    if (grown != nullptr)
                        std::memcpy(grown, data, static_cast<size_t>(used));
                    KitFree(data, kMemorySampleData);
                    data = grown;
                    capacity = larger;
                    continue;
                }
                // Whole frames only, and no more than the block has left.
                uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(kChunkFrames, (capacity - used) / frameBytes));
                uint32_t got = decoder->Read(reinterpret_cast<float*>(data + used), room);
                if (got == 0)
                    break;
                used += got * frameBytes;
            }
            // The frames really decoded replace the length the header stated.
            frames = used / frameBytes;
            if (frames == 0)
                return kResultFormat;
            // Samples are kept as floats whatever depth the file had, so getFormat, lock and the
            // byte units of the length all speak of 32-bit floats.
            format = kSampleFormatFloat;
            bits = 32;
            dataBytes = used;
        }
        else if (kind == kCompressed)
            format = kSampleFormatCompressed;
        else
        {
            format = FormatOfBits(bits);
            stream = std::make_unique<StreamRing>();
            // The ring owns the decoder from here on; the local pointer is empty and must not be
            // used below.
            stream->decoder = std::move(decoder);
        }
        if (frames == 0)
            return kResultFormat;
    }
    if (stream != nullptr)
    {
        uint32_t bytesPerFrame = static_cast<uint32_t>(channels) * 2;
        // The configured size is counted in 16-bit frames although the ring holds floats. 65536
        // bytes of stereo give 65536 / 4 = 16384 frames, which take 131072 bytes here. Small
        // settings are raised to one decode chunk.
        stream->capacity = std::max<uint32_t>(kChunkFrames, system->StreamBufferSize() / bytesPerFrame);
        size_t floats = static_cast<size_t>(stream->capacity) * static_cast<size_t>(channels);
        stream->frames =
            static_cast<float*>(KitAlloc(static_cast<uint32_t>(floats * sizeof(float)), kMemoryStreamDecode));
        if (stream->frames == nullptr)
            return kResultMemory;
        std::fill(stream->frames, stream->frames + floats, 0.0f);
        // Filled once before the sound is ready, so playback has data to start from. For an
        // open-user stream this means its read callback runs before createSound has handed the
        // sound to the caller.
        Mutex::AutoLock lock(stream->lock);
        FillStream();
    }
    // The loop end is stored exclusive, one past the last frame. An endless sound stores 0, which
    // FillStream reads as "no loop set".
    loopStart = 0;
    loopEnd = frames == kEndless ? 0 : frames;
    return kResultOK;
}

// Tops up the ring until it is full, the sound ends or the source starves. The caller holds the
// stream's lock, which makes this the one writer; the reader needs no lock and moves only the read
// counter.
void SoundImpl::FillStream()
{
    StreamRing& ring = *stream;
    for (;;)
    {
        // Both counters only grow, and their difference is the frames held. With a capacity of
        // 16384, 20000 written and 10000 read, 10000 are held and there is room for 6384. The
        // acquire makes sure the reader has finished with a slot before it is written again.
        uint64_t written = ring.written.load(std::memory_order_relaxed);
        uint64_t room = ring.capacity - (written - ring.read.load(std::memory_order_acquire));
        if (room == 0 || ring.end.load(std::memory_order_relaxed))
            return;
        // A looping stream stops decoding at its loop end, any other at its full length.
        uint64_t end = ring.loop && loopEnd > loopStart ? loopEnd : frames;
        if (frames != kEndless && ring.decodeAt >= end)
        {
            // The loop must hold at least one frame, or this would seek for ever without decoding.
            // When the seek fails the stream ends as if it did not loop.
            if (ring.loop && end > loopStart && ring.decoder->Seek(loopStart))
            {
                ring.decodeAt = loopStart;
                continue;
            }
            ring.end.store(true, std::memory_order_release);
            return;
        }
        // A read must land in one unbroken stretch, so it stops at the ring's edge. In the case
        // above 20000 falls on slot 3616 with 12768 slots to the edge and room for 6384, so a full
        // chunk of 4096 is decoded.
        uint32_t slot = static_cast<uint32_t>(written % ring.capacity);
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>({room, ring.capacity - slot, kChunkFrames}));
        // Never decodes across the loop end or the sound's end, so the test at the top of the loop
        // meets the boundary exactly.
        if (frames != kEndless)
            want = static_cast<uint32_t>(std::min<uint64_t>(want, end - ring.decodeAt));
        float* to = ring.frames + static_cast<size_t>(slot) * static_cast<size_t>(channels);
        uint32_t got = ring.decoder->Read(to, want);
        if (got < want)
        {
            // The source has no data yet: what came is published and the next pass tries again.
            // The sound counts as starving only when nothing came at all.
            if (ring.decoder->starved)
            {
                ring.decoder->starved = false;
                ring.starving.store(got == 0, std::memory_order_relaxed);
                ring.decodeAt += got;
                ring.written.store(written + got, std::memory_order_release);
                return;
            }
            // With no stated length a short read is the only sign of the end.
            if (frames == kEndless)
            {
                ring.decodeAt += got;
                ring.written.store(written + got, std::memory_order_release);
                ring.end.store(true, std::memory_order_release);
                return;
            }
            // Padded with silence to the sound's length.
            std::fill(to + static_cast<size_t>(got) * static_cast<size_t>(channels),
                      to + static_cast<size_t>(want) * static_cast<size_t>(channels), 0.0f);
        }
        ring.starving.store(false, std::memory_order_relaxed);
        ring.decodeAt += want;
        // Stored last and with release, so that a reader who sees the new count also sees the
        // samples behind it. After a pad the loop goes on, so a source that runs out early still
        // lasts its stated length.
        ring.written.store(written + want, std::memory_order_release);
    }
}

void SystemImpl::FillStreams()
{
    // Ready first: the open (on another thread) makes the ring before it
    // publishes the ready state.
    auto fill = [](SoundImpl* sound)
    {
        if (sound->Ready() && sound->stream != nullptr)
        {
            Mutex::AutoLock streamLock(sound->stream->lock);
            sound->FillStream();
        }
    };
    // Held for the whole pass, which keeps ReleaseSound from deleting a sound while it is being
    // filled. The order is this lock first, then a stream's lock.
    Mutex::AutoLock lock(soundLock);
    // The list holds only sounds made by createSound; subsounds are reached through their parent.
    for (SoundImpl* sound : sounds)
    {
        fill(sound);
        // A parent is ready only once its links are.
        if (sound->Ready())
            for (SoundImpl* link : sound->subSounds)
                fill(link);
    }
}

Result SystemImpl::createSound(const char* name, uint32_t mode, CreateSoundInfo* info, Sound** out)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = nullptr;
    if (!initialized)
        return kResultUninitialized;
    // The size field has to match this build's struct exactly, so a record laid out differently is
    // refused before its other fields are used.
    if (info != nullptr && info->size != static_cast<int32_t>(sizeof(CreateSoundInfo)))
        return kResultInvalidParam;
    // Only an open-user sound may go without a name. In open-memory mode the same argument is the
    // address of the bytes, not a text.
    if (name == nullptr && (mode & kModeOpenUser) == 0)
        return kResultInvalidParam;
    if ((mode & (kModeOpenUser | kModeOpenRaw)) != 0 && info == nullptr)
        return kResultInvalidParam;
    SoundImpl* sound = new SoundImpl();
    sound->system = this;
    sound->mode = mode;
    if (info != nullptr)
        sound->info = *info;
    sound->userData = sound->info.userData;
    // With both bits given, stream wins over compressed.
    sound->kind = (mode & kModeCreateStream)             ? SoundImpl::kStream
                  : (mode & kModeCreateCompressedSample) ? SoundImpl::kCompressed
                                                         : SoundImpl::kSample;
    if (mode & kModeOpenMemory)
        sound->memory = reinterpret_cast<const uint8_t*>(name);
    else if (name != nullptr && (mode & kModeOpenUser) == 0)
        sound->name = name;
    // The record brings either a full set of file callbacks or none. An incomplete set is refused
    // before the sound is listed, so a plain delete is enough.
    bool own = sound->info.userOpen != nullptr;
    if (own && (sound->info.userClose == nullptr || sound->info.userRead == nullptr || sound->info.userSeek == nullptr))
    {
        delete sound;
        return kResultInvalidParam;
    }
    if (own)
        sound->files = {sound->info.userOpen, sound->info.userClose, sound->info.userRead, sound->info.userSeek};
    else
        sound->files = fileCallbacks;
    {
        Mutex::AutoLock lock(soundLock);
        sounds.push_back(sound);
    }
    // The caller gets the sound at once, still loading. A failed open then shows in getOpenState,
    // not in this result.
    if (mode & kModeNonBlocking)
    {
        QueueOpen(sound);
        *out = sound;
        return kResultOK;
    }
    Result result = sound->Open();
    if (result != kResultOK)
    {
        // The sound is already listed, so it goes through ReleaseSound, which also frees whatever
        // Open had made. The caller's pointer stays null.
        sound->openState.store(kOpenStateError, std::memory_order_release);
        ReleaseSound(sound);
        return result;
    }
    // The release store publishes all that Open wrote: a thread that finds the sound ready may
    // read its fields.
    sound->openState.store(kOpenStateReady, std::memory_order_release);
    *out = sound;
    return kResultOK;
}

void SystemImpl::QueueOpen(SoundImpl* sound)
{
    Mutex::AutoLock lock(m_LoaderLock);
    m_LoaderQueue.push_back(sound);
    m_LoaderWake.Signal();
}

void* SystemImpl::LoaderThreadEntry(void* self)
{
    SystemImpl* system = static_cast<SystemImpl*>(self);
    while (!system->m_LoaderThread.IsQuitSignaled())
    {
        // The wait is bounded so that a quit request is noticed within about 0.05 seconds even
        // when no open is queued.
        system->m_LoaderWake.WaitForSignalFor(0.05);
        for (;;)
        {
            SoundImpl* sound = nullptr;
            {
                // The lock covers only taking the entry off the queue. Open runs without it, so a
                // slow file does not block threads that queue more sounds.
                Mutex::AutoLock lock(system->m_LoaderLock);
                if (system->m_LoaderQueue.empty())
                    break;
                sound = system->m_LoaderQueue.front();
                system->m_LoaderQueue.erase(system->m_LoaderQueue.begin());
            }
            // The result is written before the state is published, so getOpenState can read it
            // once it sees the error state.
            sound->openResult = sound->Open();
            sound->openState.store(sound->openResult == kResultOK ? kOpenStateReady : kOpenStateError,
                                   std::memory_order_release);
        }
    }
    return nullptr;
}

void* SystemImpl::StreamThreadEntry(void* self)
{
    SystemImpl* system = static_cast<SystemImpl*>(self);
    while (!system->m_StreamThread.IsQuitSignaled())
    {
        system->FillStreams();
        // The pause must be shorter than a ring lasts. The smallest ring, 4096 frames, holds about
        // 85 ms at 48000 Hz against 5 ms here.
        ThreadSleep(0.005);
    }
    return nullptr;
}

void SystemImpl::StartKitThreads()
{
    m_LoaderThread.SetName("FMODLoader");
    m_StreamThread.SetName("FMODStream");
    m_LoaderThread.Run(&SystemImpl::LoaderThreadEntry, this);
    // In step mixing no thread refills the streams; the mixer does it, so what is mixed does not
    // depend on thread timing.
    if (!StepMixing())
        m_StreamThread.Run(&SystemImpl::StreamThreadEntry, this);
    m_KitThreads = true;
}

void SystemImpl::StopKitThreads()
{
    if (!m_KitThreads)
        return;
    // The loader is stopped before its queue is failed below, so no entry is opened and failed at
    // the same time.
    m_LoaderThread.Stop();
    if (m_StreamThread.IsRunning())
        m_StreamThread.Stop();
    m_KitThreads = false;
    // Opens the loader did not reach fail.
    Mutex::AutoLock lock(m_LoaderLock);
    // Without this those sounds would stay in the loading state and SoundImpl::release would wait
    // for them for ever.
    for (SoundImpl* sound : m_LoaderQueue)
    {
        sound->openResult = kResultUninitialized;
        sound->openState.store(kOpenStateError, std::memory_order_release);
    }
    m_LoaderQueue.clear();
}

void SystemImpl::ReleaseSound(SoundImpl* sound)
{
    {
        // First the sound is taken away from channels and recordings under the graph lock, so the
        // mixer can no longer reach it; only then is its memory freed. Channels playing one of its
        // subsounds are cut off too.
        Mutex::AutoLock lock(graphLock);
        for (ChannelImpl* channel : m_Channels)
            if (channel->sound != nullptr && (channel->sound == sound || channel->sound->parent == sound))
            {
                if (channel->state == ChannelImpl::kPlaying)
                    EndChannel(channel);
                channel->decoder.reset();
                channel->sound = nullptr;
            }
        // The recording keeps its file and position but has no target, so isRecording answers
        // false.
        for (Recording& recording : m_Recordings)
            if (recording.sound == sound)
                recording.sound = nullptr;
    }
    // The graph lock was let go before this one is taken, so the two are not nested here.
    Mutex::AutoLock lock(soundLock);
    sounds.erase(std::remove(sounds.begin(), sounds.end(), sound), sounds.end());
    for (SoundImpl* child : sound->subSounds)
    {
        // A child can still hold the parent's own block, set before its open. Clearing the pointer
        // keeps that block from being freed twice.
        if (child->data == sound->data)
            child->data = nullptr;
        KitFree(child->data, kMemorySampleData);
        delete child;
    }
    KitFree(sound->data, kMemorySampleData);
    delete sound;
}

// ---- sound calls

Result SoundImpl::release()
{
    if (InMixerPass())
        return kResultUnsupported;
    // A subsound goes with its parent.
    if (parent != nullptr)
        return kResultOK;
    // The loader may be working on this sound, so deleting it has to wait. The wait ends with
    // either outcome, ready or error.
    while (openState.load(std::memory_order_acquire) == kOpenStateLoading)
        ThreadSleep(0.001);
    system->ReleaseSound(this);
    return kResultOK;
}

Result SoundImpl::getSystemObject(System** out)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = system;
    return kResultOK;
}

// Treats the sample as a ring and hands out pointers straight into it. With 1000 bytes, an offset
// of 900 and a length of 300, the first span is the 100 bytes at 900 and the second the 200 bytes
// at 0. When nothing wraps the second span is null.
Result SoundImpl::lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2)
{
    if (ptr1 == nullptr || ptr2 == nullptr || len1 == nullptr || len2 == nullptr)
        return kResultInvalidParam;
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    if (!Ready())
        return kResultNotReady;
    if (kind != kSample || data == nullptr)
        return kResultUnsupported;
    // 64-bit arithmetic: the span is checked against the sample before any
    // byte is handed out.
    uint64_t size = dataBytes;
    if (static_cast<uint64_t>(offset) >= size || length == 0 || static_cast<uint64_t>(length) > size)
        return kResultInvalidParam;
    uint64_t first = std::min<uint64_t>(length, size - offset);
    *ptr1 = data + offset;
    *len1 = static_cast<uint32_t>(first);
    if (first < length)
    {
        *ptr2 = data;
        *len2 = static_cast<uint32_t>(length - first);
    }
    return kResultOK;
}

Result SoundImpl::unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2)
{
    // lock gave out the sample's own bytes, so there is nothing to copy back; this only checks
    // that both spans lie within the block.
    auto inside = [this](void* ptr, uint32_t length)
    {
        uint8_t* p = static_cast<uint8_t*>(ptr);
        return p >= data && static_cast<uint64_t>(p - data) + length <= dataBytes;
    };
    if (kind != kSample || ptr1 == nullptr || !inside(ptr1, len1) || (ptr2 != nullptr && !inside(ptr2, len2)))
        return kResultInvalidParam;
    return kResultOK;
}

Result SoundImpl::setDefaults(float frequency, float volume, float pan, int32_t priority)
{
    // The loader thread writes the defaults while it opens.
    if (!Ready())
        return kResultNotReady;
    if (!std::isfinite(frequency) || !std::isfinite(volume) || !std::isfinite(pan))
        return kResultInvalidFloat;
    // All values are checked before any is stored, so a refused call changes nothing.
    if (frequency < 0.0f || volume < 0.0f || pan < -1.0f || pan > 1.0f || priority < 0 || priority > 256)
        return kResultInvalidParam;
    defaultFrequency = frequency;
    defaultVolume = volume;
    defaultPan = pan;
    defaultPriority = priority;
    return kResultOK;
}

Result SoundImpl::getDefaults(float* frequency, float* volume, float* pan, int32_t* priority)
{
    if (!Ready())
        return kResultNotReady;
    Put(frequency, defaultFrequency);
    Put(volume, defaultVolume);
    Put(pan, defaultPan);
    Put(priority, defaultPriority);
    return kResultOK;
}

// Bytes of one frame (the decoded 16-bit frame of a compressed sample or
// stream).
uint64_t SoundImpl::FrameBytes() const
{
    // A stereo float sample has 8 bytes per frame; a stereo stream or compressed sample answers 4,
    // although a stream's ring holds floats.
    return static_cast<uint64_t>(channels) * static_cast<uint64_t>(kind == kSample ? SampleFormatBytes(format) : 2);
}

// Rounds down: 500 ms at 44100 Hz are 22050 frames. An unknown unit answers kEndless, which
// setLoopPoints takes as an error.
uint64_t SoundImpl::ToFrames(uint32_t value, uint32_t unit) const
{
    switch (unit)
    {
    case kTimeUnitMS:
        return static_cast<uint64_t>(value) * static_cast<uint64_t>(defaultFrequency) / 1000;
    case kTimeUnitPCM:
        return value;
    case kTimeUnitPCMBytes:
        return FrameBytes() == 0 ? 0 : value / FrameBytes();
    default:
        return kEndless;
    }
}

// Also rounds down, so a trip through both directions can lose a little: 1 ms at 44100 Hz is 44
// frames, and 44 frames are 0 ms. An endless length answers all ones in every unit.
uint64_t SoundImpl::FromFrames(uint64_t value, uint32_t unit) const
{
    if (value == kEndless)
        return 0xFFFFFFFFu;
    switch (unit)
    {
    case kTimeUnitMS:
        // setDefaults accepts a frequency of 0, for which no time can be told.
        return defaultFrequency > 0.0f ? value * 1000 / static_cast<uint64_t>(defaultFrequency) : 0;
    case kTimeUnitPCMBytes:
        return value * FrameBytes();
    default:
        return value;
    }
}

Result SoundImpl::getLength(uint32_t* length, uint32_t lengthType)
{
    if (length == nullptr ||
        (lengthType != kTimeUnitMS && lengthType != kTimeUnitPCM && lengthType != kTimeUnitPCMBytes))
        return kResultInvalidParam;
    if (!Ready())
        return kResultNotReady;
    *length = static_cast<uint32_t>(std::min<uint64_t>(FromFrames(frames, lengthType), 0xFFFFFFFFu));
    return kResultOK;
}

Result SoundImpl::getFormat(SoundType* outType, SampleFormat* outFormat, int32_t* outChannels, int32_t* outBits)
{
    if (!Ready())
        return kResultNotReady;
    Put(outType, type);
    Put(outFormat, format);
    Put(outChannels, channels);
    Put(outBits, bits);
    return kResultOK;
}

Result SoundImpl::getNumSubSounds(int32_t* numSubSounds)
{
    if (numSubSounds == nullptr)
        return kResultInvalidParam;
    if (!Ready())
        return kResultNotReady;
    *numSubSounds = static_cast<int32_t>(subSounds.size());
    return kResultOK;
}

Result SoundImpl::getSubSound(int32_t index, Sound** subSound)
{
    if (subSound == nullptr)
        return kResultInvalidParam;
    *subSound = nullptr;
    if (!Ready())
        return kResultNotReady;
    if (index < 0 || index >= static_cast<int32_t>(subSounds.size()))
        return kResultInvalidParam;
    *subSound = subSounds[static_cast<size_t>(index)];
    return kResultOK;
}

// Can be asked at any time, also while the sound loads or after its open failed. Sounds that are
// not streams report 100 percent once ready and 0 before.
Result SoundImpl::getOpenState(OpenState* state, uint32_t* percentBuffered, bool* starving)
{
    if (state == nullptr)
        return kResultInvalidParam;
    *state = static_cast<OpenState>(openState.load(std::memory_order_acquire));
    uint32_t percent = *state == kOpenStateReady ? 100 : 0;
    bool starved = false;
    if (*state == kOpenStateReady && stream != nullptr)
    {
        // The share of the ring that holds unread frames: 4096 of 16384 are 25 percent.
        uint64_t held = stream->written.load(std::memory_order_acquire) - stream->read.load(std::memory_order_acquire);
        percent = static_cast<uint32_t>(held * 100 / stream->capacity);
        // An empty ring at the end of the sound has merely run out and does not count as starving.
        starved = held == 0 && !stream->end.load(std::memory_order_acquire);
    }
    if (percentBuffered != nullptr)
        *percentBuffered = percent;
    if (starving != nullptr)
        *starving = starved;
    // A failed open answers why it failed (the state says that it did).
    return *state == kOpenStateError && openResult != kResultOK ? openResult : kResultOK;
}

Result SoundImpl::setMode(uint32_t value)
{
    if (!Ready())
        return kResultNotReady;
    // Only the loop bits and the 2D/3D bits can be changed after the open; a group not named in
    // the value keeps its setting.
    const uint32_t kLoop = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    if (value & kLoop)
        mode = (mode & ~kLoop) | (value & kLoop);
    // When both bits are given, 3D wins.
    if (value & (kMode2D | kMode3D))
        mode = (mode & ~uint32_t(kMode2D | kMode3D)) | ((value & kMode3D) != 0 ? kMode3D : kMode2D);
    return kResultOK;
}

Result SoundImpl::getMode(uint32_t* value)
{
    if (value == nullptr)
        return kResultInvalidParam;
    *value = mode;
    return kResultOK;
}

Result SoundImpl::setLoopPoints(uint32_t start, uint32_t startType, uint32_t end, uint32_t endType)
{
    if (!Ready())
        return kResultNotReady;
    uint64_t from = ToFrames(start, startType);
    uint64_t to = ToFrames(end, endType);
    // The end is inclusive.
    if (from == kEndless || to == kEndless || from > to || (frames != kEndless && to >= frames))
        return kResultInvalidParam;
    // The mixer and the stream refill read the loop under their locks.
    Mutex::AutoLock lock(system->graphLock);
    if (stream != nullptr)
    {
        // The order is the graph lock, then the stream's. Frames already in the ring were decoded
        // under the old loop and still play.
        Mutex::AutoLock streamLock(stream->lock);
        loopStart = from;
        loopEnd = to + 1;
        return kResultOK;
    }
    loopStart = from;
    // Stored exclusive: points 0 and 999 give an end of 1000, a loop of 1000 frames.
    loopEnd = to + 1;
    return kResultOK;
}

Result SoundImpl::getLoopPoints(uint32_t* start, uint32_t startType, uint32_t* end, uint32_t endType)
{
    if (start != nullptr)
        *start = static_cast<uint32_t>(FromFrames(loopStart, startType));
    // Turned back into the inclusive end that setLoopPoints takes. An endless sound with no loop
    // set answers 0.
    if (end != nullptr)
        *end = static_cast<uint32_t>(FromFrames(loopEnd > 0 ? loopEnd - 1 : 0, endType));
    return kResultOK;
}

Result SoundImpl::setUserData(void* value)
{
    userData = value;
    return kResultOK;
}

Result SoundImpl::getUserData(void** value)
{
    if (value == nullptr)
        return kResultInvalidParam;
    *value = userData;
    return kResultOK;
}

Result SoundImpl::getName(char* out, int32_t length)
{
    if (out == nullptr || length <= 0)
        return kResultInvalidParam;
    CopyText(out, length, name);
    return kResultOK;
}

// ---- recording

Result SystemImpl::getRecordNumDrivers(int32_t* numDrivers)
{
    if (numDrivers == nullptr)
        return kResultInvalidParam;
    *numDrivers = static_cast<int32_t>(m_Config.recordDrivers.size());
    return kResultOK;
}

Result SystemImpl::getRecordDriverInfo(int32_t id, char* name, int32_t nameLength, GUID* guid)
{
    if (id < 0 || id >= static_cast<int32_t>(m_Config.recordDrivers.size()))
        return kResultInvalidParam;
    const FMODRecordDriverConfig& driver = m_Config.recordDrivers[static_cast<size_t>(id)];
    CopyText(name, nameLength, driver.name);
    if (guid != nullptr)
        *guid = driver.guid;
    return kResultOK;
}

Result SystemImpl::getRecordDriverCaps(int32_t id, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency)
{
    if (id < 0 || id >= static_cast<int32_t>(m_Config.recordDrivers.size()))
        return kResultInvalidParam;
    const FMODRecordDriverConfig& driver = m_Config.recordDrivers[static_cast<size_t>(id)];
    if (caps != nullptr)
        *caps = kCapsOutputFormatPCM16;
    if (minFrequency != nullptr)
        *minFrequency = driver.minFrequency;
    if (maxFrequency != nullptr)
        *maxFrequency = driver.maxFrequency;
    return kResultOK;
}

Result SystemImpl::recordStart(int32_t id, Sound* target, bool loop)
{
    SoundImpl* sound = static_cast<SoundImpl*>(target);
    if (id < 0 || id >= static_cast<int32_t>(m_Config.recordDrivers.size()) || sound == nullptr)
        return kResultInvalidParam;
    if (!initialized)
        return kResultUninitialized;
    // The recorder writes straight into the sample's block, so the target must be decoded and have
    // a fixed number of bytes per sample.
    if (!sound->Ready() || sound->kind != SoundImpl::kSample || SampleFormatBytes(sound->format) == 0)
        return kResultFormat;
    SF_INFO info = {};
    // Opened before the lock is taken, so the mixer does not wait for the disk.
    SNDFILE* file = sf_open(m_Config.recordDrivers[static_cast<size_t>(id)].file.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return kResultFileNotFound;
    Mutex::AutoLock lock(graphLock);
    // One slot per record driver, made at the first start. Until then the list is empty, which is
    // why the other record calls test its size as well as the id.
    m_Recordings.resize(m_Config.recordDrivers.size());
    Recording& recording = m_Recordings[static_cast<size_t>(id)];
    // Starting a driver again closes its earlier file and begins afresh with a new record.
    if (recording.file != nullptr)
        sf_close(recording.file);
    recording = Recording();
    recording.sound = sound;
    recording.loop = loop;
    recording.file = file;
    recording.fileChannels = info.channels;
    return kResultOK;
}

Result SystemImpl::recordStop(int32_t id)
{
    if (id < 0 || id >= static_cast<int32_t>(m_Config.recordDrivers.size()))
        return kResultInvalidParam;
    Mutex::AutoLock lock(graphLock);
    // Only the target is cleared. The position can still be asked for, and the file stays open
    // until the next start or CloseRecordings.
    if (static_cast<size_t>(id) < m_Recordings.size())
        m_Recordings[static_cast<size_t>(id)].sound = nullptr;
    return kResultOK;
}

Result SystemImpl::getRecordPosition(int32_t id, uint32_t* position)
{
    if (position == nullptr || id < 0 || id >= static_cast<int32_t>(m_Config.recordDrivers.size()))
        return kResultInvalidParam;
    Mutex::AutoLock lock(graphLock);
    *position = static_cast<size_t>(id) < m_Recordings.size()
                    ? static_cast<uint32_t>(m_Recordings[static_cast<size_t>(id)].position)
                    : 0;
    return kResultOK;
}

Result SystemImpl::isRecording(int32_t id, bool* recording)
{
    if (recording == nullptr || id < 0 || id >= static_cast<int32_t>(m_Config.recordDrivers.size()))
        return kResultInvalidParam;
    Mutex::AutoLock lock(graphLock);
    *recording =
        static_cast<size_t>(id) < m_Recordings.size() && m_Recordings[static_cast<size_t>(id)].sound != nullptr;
    return kResultOK;
}

// Under the graph lock, after each mixed block: every recording takes the
// block's time of its file (its first channel, at the record sound's rate;
// the file repeats) into the record sound.
void SystemImpl::RecordBlock(uint32_t frames)
{
    for (Recording& recording : m_Recordings)
    {
        SoundImpl* sound = recording.sound;
        if (sound == nullptr || recording.file == nullptr)
            continue;
        // The fraction of a frame is carried over so that the rate holds over time. 1024 frames
        // mixed at 48000 Hz for a 44100 Hz sound are 940.8: this block takes 940 and keeps 0.8,
        // the next reaches 941.6 and takes 941. File frames are taken one for one, whatever rate
        // the file has.
        recording.carry += static_cast<double>(frames) * sound->defaultFrequency / m_SampleRate;
        uint64_t count = static_cast<uint64_t>(recording.carry);
        recording.carry -= static_cast<double>(count);
        int32_t bytes = SampleFormatBytes(sound->format);
        size_t frameBytes = static_cast<size_t>(bytes) * static_cast<size_t>(sound->channels);
        std::vector<float> input(static_cast<size_t>(recording.fileChannels));
        for (uint64_t i = 0; i < count; ++i)
        {
            // At the end of the file it starts over; a file that gives nothing even then records
            // silence.
            if (sf_readf_float(recording.file, input.data(), 1) != 1)
            {
                sf_seek(recording.file, 0, SEEK_SET);
                if (sf_readf_float(recording.file, input.data(), 1) != 1)
                    input[0] = 0.0f;
            }
            // Tested when a further frame arrives, not when the last slot is filled, so the
            // position may stand at the sound's full length for a while. Without looping that next
            // frame ends the recording.
            if (recording.position >= sound->frames)
            {
                if (!recording.loop)
                {
                    recording.sound = nullptr;
                    break;
                }
                recording.position = 0;
            }
            uint8_t* to = sound->data + recording.position * frameBytes;
            // The file's first channel goes into each channel of the record sound.
            for (int32_t c = 0; c < sound->channels; ++c)
                SampleFromFloat(input[0], to + static_cast<size_t>(c) * static_cast<size_t>(bytes), sound->format);
            ++recording.position;
        }
    }
}

void SystemImpl::CloseRecordings()
{
    for (Recording& recording : m_Recordings)
        if (recording.file != nullptr)
            sf_close(recording.file);
    // With the list empty, positions answer 0 and isRecording answers false until a new start.
    m_Recordings.clear();
}

// ---- wave data and spectrum

Result ReadWaveData(SystemImpl*, const History& history, float* wave, int32_t numValues, int32_t channelOffset)
{
    if (wave == nullptr || numValues <= 0 || numValues > static_cast<int32_t>(kHistoryFrames) || channelOffset < 0)
        return kResultInvalidParam;
    // A unit that has no history yet answers silence, whichever channel is asked for.
    if (history.samples == nullptr)
    {
        std::fill(wave, wave + numValues, 0.0f);
        return kResultOK;
    }
    if (channelOffset >= history.channels)
        return kResultInvalidParam;
    for (int32_t i = 0; i < numValues; ++i)
    {
        // history.at is one past the newest frame, so the values run from the oldest wanted to the
        // newest. With at = 10 and 64 values they start 54 frames before the ring's edge and end
        // at frame 9. Adding kHistoryFrames first keeps the unsigned subtraction from wrapping.
        uint32_t frame = (history.at + kHistoryFrames - static_cast<uint32_t>(numValues) + static_cast<uint32_t>(i)) %
                         kHistoryFrames;
        wave[i] = history.samples[static_cast<size_t>(frame) * static_cast<size_t>(history.channels) +
                                  static_cast<size_t>(channelOffset)];
    }
    return kResultOK;
}

namespace
{
double Window(FFTWindow window, size_t i, size_t n)
{
    const double kTau = 6.283185307179586;
    // Runs from 0 at the first sample to 1 at the last, so n must be at least 2; ReadSpectrum
    // passes 128 or more.
    double x = static_cast<double>(i) / static_cast<double>(n - 1);
    switch (window)
    {
    case kFFTWindowTriangle:
        return 1.0 - std::fabs(2.0 * x - 1.0);
    case kFFTWindowHamming:
        return 0.54 - 0.46 * std::cos(kTau * x);
    case kFFTWindowHanning:
        return 0.5 - 0.5 * std::cos(kTau * x);
    case kFFTWindowBlackman:
        return 0.42 - 0.5 * std::cos(kTau * x) + 0.08 * std::cos(2.0 * kTau * x);
    case kFFTWindowBlackmanHarris:
        return 0.35875 - 0.48829 * std::cos(kTau * x) + 0.14128 * std::cos(2.0 * kTau * x) -
               0.01168 * std::cos(3.0 * kTau * x);
    default:
        return 1.0;
    }
}

// In-place iterative radix-2 transform (n a power of two).
void Transform(std::vector<std::complex<double>>& values)
{
    const size_t n = values.size();
    // Puts the values in bit-reversed order. j counts like i but with the bits mirrored, the carry
    // running from the top bit down: for n = 8, index 1 (001) trades places with 4 (100) and 3
    // with 6. The i < j test swaps each pair once, not back again.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    // Each round joins pairs of finished half-length transforms into one of twice the length, up
    // to n. Nothing is scaled here; ReadSpectrum does that.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        double angle = -6.283185307179586 / static_cast<double>(length);
        std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                // Both inputs are read before either slot is written, since the results go back
                // into the same two places.
                std::complex<double> even = values[i + k];
                std::complex<double> odd = values[i + k + length / 2] * w;
                values[i + k] = even + odd;
                values[i + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}
} // namespace

Result ReadSpectrum(SystemImpl* system, const History& history, float* spectrum, int32_t numValues,
                    int32_t channelOffset, FFTWindow window)
{
    // The count must be a power of two because the transform needs one; twice as many samples are
    // used, so 64 values take 128.
    if (spectrum == nullptr || numValues < 64 || numValues > 8192 || (numValues & (numValues - 1)) != 0 ||
        window < kFFTWindowRect || window > kFFTWindowBlackmanHarris)
        return kResultInvalidParam;
    size_t n = static_cast<size_t>(numValues) * 2;
    std::vector<float> wave(n);
    // A count whose samples exceed kHistoryFrames is refused in here, as is a channel the history
    // does not have.
    Result result = ReadWaveData(system, history, wave.data(), static_cast<int32_t>(n), channelOffset);
    if (result != kResultOK)
        return result;
    std::vector<std::complex<double>> values(n);
    // The sum of the window's weights is the gain it puts on the signal, divided out at the end so
    // that levels compare across windows.
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        double w = Window(window, i, n);
        sum += w;
        values[i] = wave[i] * w;
    }
    Transform(values);
    // Only the lower half is returned, as a real signal's upper half mirrors it; the factor 2
    // makes up for the half left out. A sine of amplitude 1 centred on a value reads about 1.
    // Value k lies at k * rate / n: with 1024 values at 48000 Hz the steps are about 23.4 Hz.
    for (int32_t k = 0; k < numValues; ++k)
        spectrum[k] = static_cast<float>(2.0 * std::abs(values[static_cast<size_t>(k)]) / sum);
    return kResultOK;
}
} // namespace FMOD
