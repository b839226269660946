#pragma once

// A legacy movie's playback: an Ogg file with one Theora video stream and/or
// one Vorbis audio stream, read from bytes in memory (a movie texture's
// stored data) or from the growing buffer of a download, decoded on the main
// thread in the movie texture's per-frame step. Video frames go into the
// texture's ARGB image (converted with the integer tables below); decoded
// 16-bit audio is queued on the movie's audio clip, which the audio side
// drains. The movie clock follows the audio while the sound channel plays,
// otherwise real time (or game time with a capture frame rate) advancing at
// most 0.1 s per query and never backwards.
//
// The audio side sees the channel count, sample rate and duration (seconds,
// negative while not known), the loop flag, and the sound channel the audio
// plays on. The channel is reference counted: attaching one takes a
// reference, releases the previous one and applies the loop flag to it;
// attaching null detaches. The playback reaches the clip through the
// video library's audio hooks (VideoAudioHooks.h).
//
// Untrusted data: the Ogg, Theora and Vorbis libraries parse the bytes; the
// playback never reads past the data size, fails a header walk that does
// not complete, checks the picture size and offsets against the frame and a
// size cap, skips frames whose planes do not cover the picture, and ignores
// a non-finite "DURATION".
//
// Threading: main thread. Ownership: one reference of the attached channel
// and of the download; the texture and the clip are borrowed.

#include <cstdint>

class BaseVideoTexture;
class Object;
class WWW;

// A sound channel a movie can hold (the audio module's channels implement
// it).
class MovieAudioChannel
{
public:
    virtual void Retain() = 0;
    virtual void Release() = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual void Stop() {}
    // Sets the channel's paused flag and applies it.
    virtual void UpdatePauseState(bool paused) { (void)paused; }
    virtual bool IsPlaying() const { return false; }

protected:
    ~MovieAudioChannel() = default;
};

// Where the movie clock reads its times (the time manager by default).
struct MovieClockSource
{
    double (*realtimeSinceStartup)() = nullptr;
    double (*frameTime)() = nullptr;
    int32_t (*captureFrameRate)() = nullptr;
};
void SetMovieClockSource(const MovieClockSource& source);
// Back to the time manager.
void ResetMovieClockSource();

// The colour conversion's tables (built once; InitYUVToRGBTables is cheap
// after the first call).
struct YUVToRGBTables
{
    int32_t y[256];
    int32_t redFromCr[256];
    int32_t greenFromCr[256];
    int32_t greenFromCb[256];
    int32_t blueFromCb[256];
    // Indexed from -384 to 639 (entry 384 stands for 0).
    uint8_t saturate[1024];
};
void InitYUVToRGBTables();
const YUVToRGBTables& GetYUVToRGBTables();

// One decoded picture's planes and the part of them shown.
struct MoviePlanes
{
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    int32_t yStride = 0;
    int32_t uvStride = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};
// Writes R, G, B into bytes 1..3 of each 4-byte pixel of `image` (width x
// height, first row at the bottom); alpha is left as it is. With an odd
// height the last row pair's second row lands in the row before `image`,
// which the caller's allocation must hold; an odd width's last column is
// converted alone.
void ConvertYUV420ToARGB(const MoviePlanes& planes, uint8_t* image);

class MoviePlayback
{
public:
    // The audio buffer's size, allocated once.
    static constexpr int32_t kAudioBufferBytes = 16384;
    // A running download needs this many bytes before the headers are read
    // (a finished one loads whatever it holds).
    static constexpr uint32_t kMinimumStreamBytes = 16384;
    // The largest picture side the playback accepts.
    static constexpr uint32_t kMaximumPictureSide = 16384;

    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    bool LoadMovieData(const uint8_t* data, uint32_t size);
    bool LoadFromStream(WWW* download);
    // True when a new frame was written into the texture's image.
    bool Update();
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void Cleanup();

    // The audio side's view.
    int32_t GetMovieAudioChannelCount() const;
    int32_t GetMovieAudioRate() const;
    double GetMovieTotalDuration() const { return m_Duration; }
    void SetAudioChannel(MovieAudioChannel* channel);
    MovieAudioChannel* GetAudioChannel() const { return m_Channel; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }

    // The clip that plays the sound (an AudioClip; told to use this playback
    // when not null).
    void SetAudioClip(Object* clip);
    Object* GetAudioClip() const { return m_AudioClip; }
    void SetMovieTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    // Bits per second: video target (500000 when unknown) plus the audio
    // nominal or upper rate.
    int32_t GetMovieBitrate() const;

    bool HasAudio() const { return m_HasAudio; }
    bool HasVideo() const { return m_HasVideo; }
    bool IsPlaying() const { return m_Playing; }
    float GetDuration() const { return m_Duration; }
    void SetDuration(float duration) { m_Duration = duration; }
    // The picture size (valid with video).
    int32_t GetMovieWidth() const;
    int32_t GetMovieHeight() const;
    int32_t GetAudioBufferSize() const { return m_AudioBufferSize; }
    int32_t GetAudioBufferFill() const { return m_AudioBufferFill; }
    double GetMovieTime(bool audioActive);
    WWW* GetDownload() const { return m_Download; }

private:
    struct Streams;

    int32_t ReadNextChunk();
    bool FindStreams();
    bool ReadHeaders();
    void QueuePage();
    bool Decode();
    bool DecodeAudio(bool audioActive);
    void ConvertFrame();
    double Now() const;
    void StopChannel();
    void ClearClipQueue();

    Streams* m_Streams;
    bool m_Started = false;
    bool m_FrameReady = false;
    double m_FrameTime = 0.0;
    int32_t m_AudioBufferSize = 0;
    int32_t m_AudioBufferFill = 0;
    bool m_AudioBufferFull = false;
    int16_t* m_AudioBuffer = nullptr;
    int64_t m_AudioGranule = -1;
    double m_AudioDecodeTime = 0.0;
    bool m_EndOfData = false;
    const uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    uint32_t m_ReadPosition = 0;
    double m_StartTime = 0.0;
    double m_LastTime = 0.0;
    bool m_Playing = false;
    bool m_Loop = false;
    bool m_Open = false;
    bool m_HasAudio = false;
    bool m_VorbisFound = false;
    bool m_HasVideo = false;
    bool m_TheoraFound = false;
    float m_Duration = -1.0f;
    BaseVideoTexture* m_Texture = nullptr;
    Object* m_AudioClip = nullptr;
    WWW* m_Download = nullptr;
    MovieAudioChannel* m_Channel = nullptr;
};
