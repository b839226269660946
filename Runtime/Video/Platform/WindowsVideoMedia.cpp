/*
 * Reads video and audio from a file, part of a file or a URL through the Media Foundation source
 * reader. Open builds the reader, picks the output formats and records the stream's properties;
 * the decode calls then go through ReadVideoSample, which fetches and locks one sample and hands
 * it to a copy routine for RGBA or for three planes. The position lives in m_CurrentFrame, the
 * index of the next frame, and TakeAudioSamples uses it to work out how much audio is due. The
 * platform start-up is shared by the whole process under one lock.
 */
#include "Runtime/Video/Platform/WindowsVideoMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/Platform/MediaFoundationSupport.h"

namespace
{
// Media Foundation times count 100-nanosecond ticks, so one second is 10,000,000 of them.
constexpr double kTicksPerSecond = 10000000.0;

// State shared by every instance in the process. `attempted` is kept apart from `started` so that
// a failed start-up is neither retried nor logged again by later instances.
struct PlatformStart
{
    std::mutex lock;
    bool attempted = false;
    bool started = false;
    uint8_t movGamma[256];
};

// A function-local static is built on first use, so it is ready even for an instance constructed
// during static initialisation.
PlatformStart& Platform()
{
    static PlatformStart start;
    return start;
}

// The address of the platform's media feature pack page is not given here.
const char* const kFeaturePackAddress = "";

// Accepts null and leaves null behind, so clean-up paths can call it on pointers that were never
// filled and can run twice without a double release.
template<class T>
void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Rounds up to a multiple of 16: 1080 + 15 = 1095, and clearing the low four bits gives 1088. The
// sum is done in 64 bits so that a value near the 32-bit maximum does not overflow.
int32_t AlignUp16(int32_t value)
{
    return int32_t((int64_t(value) + 15) & ~int64_t(15));
}

// UTF-8 text as a terminated UTF-16 string.
std::u16string ToWide(const CoreString& text)
{
    dynamic_array<UTF16> units(kMemVideo);
    CoreStringToUTF16(text, units);
    // The copy ends at the first zero unit, whether or not the conversion terminates its output,
    // and c_str() supplies the terminator the kit needs.
    std::u16string wide;
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i)
        wide.push_back(char16_t(units[i]));
    return wide;
}

HRESULT GetArea(IMFMediaType* type, const MFGUID& key, MFVideoArea& area)
{
    return type->GetBlob(key, reinterpret_cast<uint8_t*>(&area), sizeof(area), nullptr);
}

// Turns a sample time into a frame index: 400,000 ticks at 25 frames per second is 400,000 * 25 /
// 10,000,000 = 1. The result is always true, so callers check beforehand that the sample had a
// time.
bool FrameIndexOf(LONGLONG time, double rate, int64_t& frame)
{
    frame = SaturatingFrameFromDouble(double(time) * rate / kTicksPerSecond);
    return true;
}
} // namespace

// Tries the most specific area first: the pan-scan aperture if pan-scan is enabled, then the
// minimum display aperture, then the geometric one, and at last the whole frame. False means that
// not even a frame size was present.
bool GetVideoDisplayArea(IMFMediaType* type, MFVideoArea& area)
{
    UINT32 panScan = 0;
    if (SUCCEEDED(type->GetUINT32(MF_MT_PAN_SCAN_ENABLED, &panScan)) && panScan != 0 &&
        SUCCEEDED(GetArea(type, MF_MT_PAN_SCAN_APERTURE, area)))
        return true;
    if (SUCCEEDED(GetArea(type, MF_MT_MINIMUM_DISPLAY_APERTURE, area)) ||
        SUCCEEDED(GetArea(type, MF_MT_GEOMETRIC_APERTURE, area)))
        return true;
    UINT64 size = 0;
    if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        return false;
    // The frame size packs the width in the high 32 bits and the height in the low 32 bits.
    area = MFVideoArea{{0, 0}, {0, 0}, LONG(size >> 32), LONG(uint32_t(size))};
    return true;
}

// Prefers the stride stored in the type. Otherwise it is computed from the subtype's first field
// and the frame width, then stored in the type so that a later query finds it.
HRESULT GetDefaultStride(IMFMediaType* type, LONG& stride)
{
    UINT32 value = 0;
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &value)))
    {
        // The attribute is unsigned but carries a signed value; a negative stride means the rows
        // are stored bottom-up.
        stride = LONG(value);
        return S_OK;
    }
    MFGUID subtype;
    UINT64 size = 0;
    HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (SUCCEEDED(hr))
        hr = type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    if (SUCCEEDED(hr))
        hr = MFGetStrideForBitmapInfoHeader(subtype.Data1, DWORD(size >> 32), &stride);
    if (SUCCEEDED(hr))
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, UINT32(stride));
    return hr;
}

// Passed through ReadVideoSample to SkipEarlySamples. `target` and `accepted` are in ticks, and
// `skipped` bounds how many samples one decode may drop.
struct WindowsVideoMedia::SkipState
{
    int64_t target;
    int skipped;
    LONGLONG accepted;
};

// The first instance starts the platform and fills the gamma table for all; later ones return
// early. The lock is held throughout, so a second thread cannot see a half-finished start.
WindowsVideoMedia::WindowsVideoMedia() : m_Tracks(kMemVideo)
{
    PlatformStart& platform = Platform();
    std::lock_guard<std::mutex> hold(platform.lock);
    if (platform.attempted)
        return;
    platform.attempted = true;
    // The kit is linked: there is no delay-loaded library to resolve, and a
    // missing platform shows as a failing start-up.
    platform.started = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL));
    if (!platform.started)
        ORVEX_ERROR("Initializing Microsoft Media Foundation failed.  It seems that the Microsoft Media Foundation is "
                    "not installed on this machine or a newer version of Microsoft Media Foundation is required.  "
                    "To install the necessary libraries please install the Media Feature Pack from %s for your "
                    "version of Windows.\n",
                    kFeaturePackAddress);
    // Precomputes the curve that ConvertRGB32ToRGBA applies to mov files. It keeps 0 and 255 and
    // brightens what lies between: 128 becomes (128 / 255)^0.818 * 255, about 145.09, cut to 145.
    for (int i = 0; i < 256; ++i)
    {
        const float value = std::pow(float(i) / 255.0f, 0.8181818f) * 255.0f;
        platform.movGamma[i] = uint8_t(std::min(255, std::max(0, int(value))));
    }
}

// The platform stays started, as other instances may be using it; only ResetPlatformStart shuts it
// down. Close releases its objects only in mode 'r', hence the two extra releases, which do
// nothing on null.
WindowsVideoMedia::~WindowsVideoMedia()
{
    Close();
    m_Tracks.clear();
    ReleaseAndClear(m_Reader);
    ReleaseAndClear(m_ByteStream);
}

bool WindowsVideoMedia::IsPlatformStarted()
{
    std::lock_guard<std::mutex> hold(Platform().lock);
    return Platform().started;
}

// Balances the MFStartup of the first constructor. Afterwards existing instances stop being
// readable, and the next one constructed attempts the start-up again.
void WindowsVideoMedia::ResetPlatformStart()
{
    PlatformStart& platform = Platform();
    std::lock_guard<std::mutex> hold(platform.lock);
    if (platform.started)
        MFShutdown();
    platform.attempted = platform.started = false;
}

const uint8_t* WindowsVideoMedia::GetMovGammaTable()
{
    return Platform().movGamma;
}

// The gate for the decode and audio calls. The reader is tested as well as the flag because a
// stream error releases the reader while m_Opened stays true.
bool WindowsVideoMedia::IsReadable() const
{
    return m_Mode == 'r' && m_Opened && m_Reader != nullptr && IsPlatformStarted();
}

void WindowsVideoMedia::ReleaseReader()
{
    ReleaseAndClear(m_Reader);
}

// Tracks start out disabled, and TakeAudioSamples refuses a disabled one. An index past the track
// list is ignored, so calling this before Open has no effect.
void WindowsVideoMedia::SetAudioTrackEnabled(uint16_t track, bool enabled)
{
    if (track < m_Tracks.size())
        m_Tracks[track].enabled = enabled;
}

// Adds a half and truncates, which rounds a positive time to the nearest frame: 1.5 s at 25 frames
// per second gives 37.5 + 0.5 = 38. NaN and values outside the 32-bit range take the saturating
// path, because converting them directly to int32_t would be undefined.
int64_t WindowsVideoMedia::TimeToFrame(double seconds) const
{
    const double value = m_FrameRate * seconds + 0.5;
    if (!(value == value) || value >= 2147483648.0 || value <= -2147483649.0)
        return int64_t(int32_t(SaturatingFrameFromDouble(value)));
    return int64_t(int32_t(value));
}

bool WindowsVideoMedia::Open(const char* path, uint64_t offset, uint64_t size, int32_t mode,
                             const VideoMediaInfo* request)
{
    return Open(path, "", offset, size, mode, request);
}

// Opens for reading only, and only when nothing is open. The whole file goes to the kit by path,
// while a range inside a file goes through a FileByteStream. m_Opened is set last, so a failure on
// the way leaves the object closed with its reader and byte stream released.
bool WindowsVideoMedia::Open(const char* path, const char* hintPath, uint64_t offset, uint64_t size, int32_t mode,
                             const VideoMediaInfo* request)
{
    if (m_Opened || path == nullptr || *path == 0 || mode != kVideoMediaOpenRead || !IsPlatformStarted())
        return false;
    const CoreString given(path);
    // A URL is kept as given, since making it absolute as a file path would spoil it.
    m_Path = IsURL(given) || !IsFileSystemCreated() ? given : GetFileSystem()->ToAbsolutePath(path);
    ReleaseReader();
    IMFAttributes* attributes = nullptr;
    HRESULT hr = MFCreateAttributes(&attributes, 3);
    if (FAILED(hr))
    {
        ReportError("MFCreateAttributes", hr, 0);
        return false;
    }
    bool ok = true;
    // Video processing lets the reader convert decoded YUV frames to RGB32, which
    // SelectVideoOutputType may ask for. With DXVA off, decoding does not go through the graphics
    // device.
    if (FAILED(hr = attributes->SetUINT32(MF_SOURCE_READER_DISABLE_DXVA, 1)))
        ReportError("Turning DXVA off", hr, 0), ok = false;
    else if (FAILED(hr = attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, 1)))
        ReportError("Enabling video processing", hr, 0), ok = false;
    // A negative length counts as 0, so the unsigned conversion cannot turn it into a huge size.
    const uint64_t fileSize = uint64_t(std::max<int64_t>(GetFileLength(m_Path), 0));
    IMFSourceReader* reader = nullptr;
    if (!ok)
    {
    }
    else if (offset == 0 && (size == 0 || size == fileSize))
    {
        // Reached for offset 0 with a size of 0 or of the full file length, so the kit can open
        // the path itself and no byte stream is made.
        const std::u16string wide = ToWide(m_Path);
        if (FAILED(hr = MFCreateSourceReaderFromURL(wide.c_str(), attributes, &reader)))
            ReportError("MFCreateSourceReaderFromURL", hr, 0), ok = false;
    }
    else if (fileSize == 0)
    {
        ORVEX_ERROR("Empty file: %s", m_Path.c_str());
        ok = false;
    }
    else
    {
        ReleaseAndClear(m_ByteStream);
        // Presents just the requested range to the kit. The member keeps a reference until Close
        // or a failed open.
        m_ByteStream = FileByteStream::Create(m_Path.c_str(), offset, size);
        IMFSourceResolver* resolver = nullptr;
        IUnknown* object = nullptr;
        IMFMediaSource* source = nullptr;
        MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
        if (m_ByteStream == nullptr)
        {
            ORVEX_ERROR("Invalid byte stream for: %s", m_Path.c_str());
            ok = false;
        }
        else if (FAILED(hr = MFCreateSourceResolver(&resolver)))
            ReportError("MFCreateSourceResolver", hr, 0), ok = false;
        else
        {
            const std::u16string hint = ToWide(CoreString(hintPath != nullptr ? hintPath : ""));
            // A byte stream carries no file name, so the hint path is what can tell the resolver
            // the container type by its extension.
            hr = resolver->CreateObjectFromByteStream(m_ByteStream, hint.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr,
                                                      &type, &object);
            // Success without an object is turned into a failure, because the next step calls
            // through the pointer.
            if (SUCCEEDED(hr) && object == nullptr)
                hr = E_FAIL;
            if (SUCCEEDED(hr))
                hr = object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(&source));
            if (FAILED(hr))
                ReportError("CreateObjectFromByteStream", hr, 0), ok = false;
            else if (FAILED(hr = MFCreateSourceReaderFromMediaSource(source, attributes, &reader)))
                ReportError("MFCreateSourceReaderFromMediaSource", hr, 0), ok = false;
        }
        // Drops only the local references; a reader that was created holds its own reference to
        // the source.
        ReleaseAndClear(source);
        ReleaseAndClear(object);
        ReleaseAndClear(resolver);
        if (!ok)
            ReleaseAndClear(m_ByteStream);
    }
    attributes->Release();
    if (!ok)
    {
        ReleaseAndClear(reader);
        return false;
    }
    // The reader and the alpha mode must be in place before the next calls: SelectVideoOutputType
    // and InitAudioStreams work on m_Reader, and the alpha mode decides both the pixel format and
    // the visible width.
    m_Reader = reader;
    m_Info.SetAlphaMode(request != nullptr ? request->GetAlphaMode() : 0);
    if (!SelectVideoOutputType(m_Info.GetAlphaMode()) || !InitAudioStreams())
    {
        ReleaseReader();
        ReleaseAndClear(m_ByteStream);
        m_Tracks.clear();
        return false;
    }
    // Runs after both stream set-ups, because it reads the negotiated video type and walks the
    // finished track list. What it cannot read is logged, and Open carries on.
    ReadVideoFormat();
    m_FrameCount = int64_t(m_Info.GetFrameCount());
    m_Mode = 'r';
    m_CurrentFrame = 0;
    m_CurrentTime = 0.0;
    // Makes ConvertRGB32ToRGBA send the colours through the gamma table.
    m_IsMov = GetPathExtension(m_Path) == "mov";
    m_Opened = true;
    return true;
}

// The alpha mode settles the pixel format for the whole session: RGB32 for kVideoAlphaNone and
// kVideoAlphaPlane, which suits DecodeRGBA, and YV12 for the rest, which suits DecodePlanes.
bool WindowsVideoMedia::SelectVideoOutputType(int32_t alphaMode)
{
    IMFMediaType* type = nullptr;
    HRESULT hr = MFCreateMediaType(&type);
    if (FAILED(hr))
    {
        ReportError("MFCreateMediaType", hr, 0);
        return false;
    }
    const bool rgb = alphaMode == kVideoAlphaNone || alphaMode == kVideoAlphaPlane;
    bool ok = false;
    if (FAILED(hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)))
        ReportError("Setting media major type to 'video'", hr, 0);
    else if (FAILED(hr = type->SetGUID(MF_MT_SUBTYPE, rgb ? MFVideoFormat_RGB32 : MFVideoFormat_YV12)))
        ReportError("Setting video subtype", hr, 0);
    else if (FAILED(hr = m_Reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type)))
        ReportError("Setting media type for first video stream", hr, 0);
    else if (FAILED(hr = m_Reader->SetStreamSelection(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 1)))
        ReportError("Selecting first video stream", hr, 0);
    else
        ok = true;
    type->Release();
    return ok;
}

// Walks each stream and its native types until the reader reports an invalid stream number, which
// is the normal end and counts as success. Any other failure makes Open fail.
bool WindowsVideoMedia::InitAudioStreams()
{
    m_Tracks.clear();
    for (DWORD stream = 0;; ++stream)
        for (DWORD index = 0;; ++index)
        {
            IMFMediaType* native = nullptr;
            const HRESULT hr = m_Reader->GetNativeMediaType(stream, index, &native);
            // Ends only the inner loop: this stream has no further types, and the next stream
            // follows.
            if (hr == MF_E_NO_MORE_TYPES)
                break;
            if (hr == MF_E_INVALIDSTREAMNUMBER)
                return true;
            if (FAILED(hr))
            {
                ReportError("InitAudioStreams", hr, 0);
                return false;
            }
            MFGUID major = GUID_NULL;
            const bool audio = SUCCEEDED(native->GetMajorType(&major)) && major == MFMediaType_Audio;
            native->Release();
            if (!audio)
                continue;
            IMFMediaType* type = nullptr;
            if (SUCCEEDED(MFCreateMediaType(&type)))
            {
                // Asks the reader to decode to 32-bit float, the sample form TakeAudioSamples
                // copies.
                type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
                type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
                m_Reader->SetCurrentMediaType(stream, nullptr, type);
                m_Reader->SetStreamSelection(stream, 1);
                type->Release();
            }
            // The record keeps the reader's stream number because track indices count audio only:
            // with video as stream 0, the first track may be stream 1.
            m_Tracks.push_back(AudioTrack{0, uint16_t(stream), false});
        }
}

// Fills m_Info and the size, stride and rate members from the negotiated types. It returns early
// when the type, the frame size or the frame rate cannot be read, leaving the later values as they
// were.
void WindowsVideoMedia::ReadVideoFormat()
{
    IMFMediaType* type = nullptr;
    HRESULT hr = m_Reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &type);
    if (FAILED(hr))
    {
        ReportError("IMFSourceReader::GetCurrentMediaType", hr, 0);
        return;
    }
    UINT64 frameSize = 0;
    if (FAILED(hr = type->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)))
    {
        ReportError("Getting frame dimensions", hr, 0);
        type->Release();
        return;
    }
    m_Info.SetHasVideoStream(1);
    MFVideoArea area{};
    if (!GetVideoDisplayArea(type, area))
        ReportError("Getting video display area", MF_E_ATTRIBUTENOTFOUND, 0);
    UINT64 aspect = 0;
    // A missing ratio, or one with a zero denominator, becomes 1:1, packed with the numerator in
    // the high half.
    if (FAILED(type->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &aspect)) || uint32_t(aspect) == 0)
        aspect = uint64_t(1) << 32 | 1;
    const uint32_t frameWidth = uint32_t(frameSize >> 32);
    const uint32_t frameHeight = uint32_t(frameSize);
    const int32_t alpha = m_Info.GetAlphaMode();
    // With alpha wanted, each frame holds the colour picture on the left and its alpha on the
    // right, so a 1280-pixel frame shows a picture 640 wide.
    m_Width = int32_t(IsVideoAlphaWanted(alpha) ? frameWidth / 2 : frameWidth);
    m_Height = int32_t(frameHeight);
    LONG stride = 0;
    if (FAILED(hr = GetDefaultStride(type, stride)))
        ReportError("GetDefaultStride", hr, 0);
    m_Stride = stride;
    type->Release();
    m_Info.SetSize(uint32_t(m_Width), uint32_t(m_Height));
    m_Info.SetDisplayRect(area.OffsetX.value, area.OffsetY.value, area.cx, area.cy);
    m_Info.SetPixelAspectRatio(float(aspect >> 32), float(uint32_t(aspect)));
    m_Info.SetReserved(0);
    IMFMediaType* current = nullptr;
    // Stays 0 if the type cannot be fetched, so the zero-denominator test below catches that case
    // too and prevents a division by zero.
    UINT64 rate = 0;
    if (SUCCEEDED(m_Reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current)))
    {
        hr = current->GetUINT64(MF_MT_FRAME_RATE, &rate);
        current->Release();
    }
    if (FAILED(hr) || uint32_t(rate) == 0)
    {
        ReportError("Getting frame rate", FAILED(hr) ? hr : E_FAIL, 0);
        return;
    }
    // The rate is a packed fraction: 30000 over 1001 gives about 29.97.
    m_FrameRate = double(uint32_t(rate >> 32)) / double(uint32_t(rate));
    m_Info.SetFrameRate(float(m_FrameRate));
    PROPVARIANT duration;
    // Stays 0 when the source has no duration. Otherwise 100,000,000 ticks (10 s) at 25 frames per
    // second give 250 frames.
    int64_t frames = 0;
    if (SUCCEEDED(m_Reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &duration)))
        frames = SaturatingFrameFromDouble(double(duration.uhVal) * m_FrameRate / kTicksPerSecond);
    m_Info.SetFrameCount(uint64_t(std::max<int64_t>(frames, 0)));
    m_Info.SetAudioTrackCount(uint16_t(m_Tracks.size()));
    for (uint16_t track = 0; track < m_Tracks.size(); ++track)
    {
        IMFMediaType* audio = nullptr;
        if (FAILED(hr = m_Reader->GetCurrentMediaType(m_Tracks[track].stream, &audio)))
        {
            // Level 2 logs a warning; the track stays in the list and the others are still read.
            ReportError("GetCurrentMediaType (audio)", hr, 2);
            continue;
        }
        UINT32 value = 0;
        if (FAILED(hr = audio->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &value)))
            ReportError("Getting number of audio channels", hr, 2);
        else
            m_Info.SetAudioChannelCount(track, uint16_t(value));
        if (FAILED(hr = audio->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &value)))
            ReportError("Getting audio sample rate", hr, 2);
        else
            m_Info.SetAudioSampleRate(track, value);
        audio->Release();
    }
}

// The return value says whether the question could be answered, and `seekable` holds the answer. A
// source that seeks slowly counts as not seekable, so DecodeFrameAt reads on from where it stands.
bool WindowsVideoMedia::CanSeek(bool& seekable) const
{
    seekable = false;
    if (m_Reader == nullptr)
        return false;
    PROPVARIANT value;
    const HRESULT hr = m_Reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE,
                                                          MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS, &value);
    if (FAILED(hr))
        return false;
    seekable = (value.ulVal & MFMEDIASOURCE_CAN_SEEK) != 0 && (value.ulVal & MFMEDIASOURCE_HAS_SLOW_SEEK) == 0;
    return true;
}

// The common path of all decoding: fetch a sample, optionally let `test` reject it, lock it, run
// `copy`, then advance the position. At the end of the stream it returns true without calling
// `copy`, so the destination keeps its old content.
bool WindowsVideoMedia::ReadVideoSample(VideoFrameInfo* info, CopyRoutine copy, void* copyArgument, SampleTest test,
                                        void* testArgument)
{
    IMFSample* sample = nullptr;
    // A reader that neither delivers nor ends is given up on.
    for (int attempt = 0; sample == nullptr; ++attempt)
    {
        DWORD flags = 0;
        LONGLONG timestamp = 0;
        const HRESULT hr =
            m_Reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, &timestamp, &sample);
        if (FAILED(hr) || (flags & MF_SOURCE_READERF_ERROR) != 0)
        {
            // Reported before the reader is released, because the report lists the tracks through
            // the reader.
            ReportError("IMFSourceReader::ReadSample", FAILED(hr) ? hr : E_FAIL, 0);
            ReleaseAndClear(sample);
            // Only the error flag drops the reader, since it marks the reader as unusable; a
            // failed call alone leaves it for another try.
            if ((flags & MF_SOURCE_READERF_ERROR) != 0)
                ReleaseReader();
            return false;
        }
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0)
        {
            ReleaseAndClear(sample);
            if (info != nullptr)
            {
                // m_CurrentFrame is the next frame, so the last one delivered is one less.
                info->frame = m_CurrentFrame - 1;
                info->time = FrameToTime(m_CurrentFrame - 1);
            }
            return true;
        }
        // A rejected sample is released and set to null, which sends the loop on to the next one.
        // Reads that succeed without a sample take the same way and count towards the same limit.
        if (sample != nullptr && test != nullptr && !(this->*test)(sample, testArgument))
            ReleaseAndClear(sample);
        if (sample == nullptr && attempt > 100000)
            return false;
    }
    IMFMediaBuffer* buffer = nullptr;
    HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr))
    {
        ReportError("IMFSample::ConvertToContiguousBuffer", hr, 0);
        sample->Release();
        return false;
    }
    // The 2D interface is preferred because it reports the real pitch of this buffer, which may
    // differ from the stride of the media type.
    IMF2DBuffer* twoD = nullptr;
    if (FAILED(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void**>(&twoD))))
        twoD = nullptr;
    BYTE* pixels = nullptr;
    DWORD length = 0;
    bool contiguous = false;
    if (twoD != nullptr)
    {
        LONG pitch = 0;
        hr = twoD->Lock2D(&pixels, &pitch);
        if (SUCCEEDED(hr))
        {
            m_Stride = pitch;
            BOOL flag = 0;
            contiguous = SUCCEEDED(twoD->IsContiguousFormat(&flag)) && flag != 0;
            twoD->GetContiguousLength(&length);
            // m_LockStart is the lowest address of the buffer, against which the copy routines
            // check their ranges. With a negative pitch the first row lies highest: at -7680 and
            // 1080 rows the start is 7680 * 1079 = 8,286,720 bytes below `pixels`.
            m_LockStart = pitch < 0 ? pixels + int64_t(pitch) * (m_Height - 1) : pixels;
        }
    }
    else
    {
        hr = buffer->Lock(&pixels, nullptr, &length);
        if (SUCCEEDED(hr))
        {
            m_LockStart = pixels;
            // A plain lock returns the lowest address, so a negative stride moves `pixels` up to
            // the first row. Both branches thus give the copy routine the same layout.
            if (m_Stride < 0)
                pixels += int64_t(-m_Stride) * (m_Height - 1);
        }
    }
    if (FAILED(hr))
    {
        ReportError("LockBuffer", hr, 0);
        ReleaseAndClear(twoD);
        buffer->Release();
        sample->Release();
        return false;
    }
    m_LockLength = length;
    // Must run while the buffer is locked. Its result is kept so that the unlocking and releasing
    // below happen on failure too.
    const bool copied = (this->*copy)(pixels, length, copyArgument, contiguous);
    if (info != nullptr)
    {
        LONGLONG time = 0;
        if (SUCCEEDED(sample->GetSampleTime(&time)))
        {
            info->time = double(time) / kTicksPerSecond;
            FrameIndexOf(time, m_FrameRate, info->frame);
        }
        else
        {
            // Without a sample time the running position is reported, which is why it is read
            // before being advanced below.
            info->frame = m_CurrentFrame;
            info->time = m_CurrentTime;
        }
    }
    // The sample has been consumed, so the position moves on even when the copy failed.
    m_CurrentFrame += 1;
    m_CurrentTime = FrameToTime(m_CurrentFrame);
    if (twoD != nullptr)
        twoD->Unlock2D();
    else
        buffer->Unlock();
    // The address is invalid once the buffer is unlocked.
    m_LockStart = nullptr;
    m_LockLength = 0;
    ReleaseAndClear(twoD);
    buffer->Release();
    sample->Release();
    return copied;
}

// Copy routine for RGB32 samples, writing an RGBA32 image with its rows in reverse order. All
// reads are checked against the locked range before the first pixel is written, so a refused frame
// leaves the image untouched.
bool WindowsVideoMedia::ConvertRGB32ToRGBA(uint8_t* pixels, uint32_t length, void* argument, bool contiguous)
{
    (void)contiguous;
    ImageReference& image = *static_cast<ImageReference*>(argument);
    if (!image.IsValidImage() || image.GetFormat() != kTexFormatRGBA32 || m_Stride == 0 || m_Height <= 0)
        return false;
    const int64_t magnitude = m_Stride < 0 ? -int64_t(m_Stride) : int64_t(m_Stride);
    int64_t step = m_Stride;
    if (int64_t(length) / magnitude != m_Height)
    {
        // Rows padded to a multiple of 16; the step keeps the stride's sign.
        step = int64_t(length) / AlignUp16(m_Height);
        if (m_Stride < 0)
            step = -step;
    }
    const bool alpha = IsVideoAlphaWanted(m_Info.GetAlphaMode());
    const int32_t rows = image.GetHeight();
    const int32_t columns = image.GetWidth();
    // The bytes each row reads, and the lowest and highest row read.
    const int64_t rowBytes = (int64_t(columns) + (alpha ? m_Width : 0)) * 4;
    const int64_t first = (int64_t(m_Height) - 1) * step;
    const int64_t last = (int64_t(m_Height) - rows) * step;
    // Offsets are taken from the buffer's start. The step may be negative, so either end row can
    // be the lowest; min and max cover both directions.
    const int64_t low = std::min(first, last) + (pixels - m_LockStart);
    const int64_t high = std::max(first, last) + (pixels - m_LockStart) + rowBytes;
    if (rows > m_Height || low < 0 || high > int64_t(length))
        return false;
    const uint8_t* gamma = m_IsMov ? GetMovGammaTable() : nullptr;
    for (int32_t row = 0; row < rows; ++row)
    {
        // Image row 0 takes the last source row: with 1080 rows, row 0 reads source row 1079.
        const uint8_t* source = pixels + (int64_t(m_Height) - 1 - row) * step;
        uint8_t* target = image.GetRow(row);
        if (gamma == nullptr && !alpha)
        {
            // B, G, R, X to R, G, B, 255 a word at a time (the loop the
            // compiler widens).
            for (int32_t x = 0; x < columns; ++x)
            {
                // Bytes 10 20 30 00 (hex) load as 0x00302010 and become 0xFF102030, stored as 30
                // 20 10 FF. Going through memcpy avoids alignment and aliasing trouble.
                uint32_t p;
                std::memcpy(&p, source + int64_t(x) * 4, 4);
                p = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
                std::memcpy(target + int64_t(x) * 4, &p, 4);
            }
            continue;
        }
        for (int32_t x = 0; x < columns; ++x, source += 4, target += 4)
        {
            target[0] = gamma != nullptr ? gamma[source[2]] : source[2];
            target[1] = gamma != nullptr ? gamma[source[1]] : source[1];
            target[2] = gamma != nullptr ? gamma[source[0]] : source[0];
            // Alpha is the blue byte of the pixel m_Width columns to the right, in the frame's
            // second half. It bypasses the gamma table, which is for colour only.
            target[3] = alpha ? source[int64_t(m_Width) * 4] : 255;
        }
    }
    return true;
}

// Copy routine for YV12 samples. If one of the planes is null it copies nothing and reports
// success, so the frame is consumed without output.
bool WindowsVideoMedia::CopyPlanes(uint8_t* pixels, uint32_t length, void* argument, bool contiguous)
{
    ImageReference** planes = static_cast<ImageReference**>(argument);
    if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr)
        return true;
    uint32_t width = 0, height = 0;
    m_Info.GetSize(width, height);
    const int64_t w = IsVideoAlphaWanted(m_Info.GetAlphaMode()) ? int64_t(width) * 2 : int64_t(width);
    const int64_t h = height;
    const int64_t stride = m_Stride;
    // Only a top-down layout that starts at the lowest address is handled; the offsets below
    // depend on it.
    if (pixels != m_LockStart || stride <= 0 || w < 2 || h < 2 || w > stride)
        return false;
    // A contiguous 4:2:0 buffer holds stride * rows * 3 / 2 bytes, so the stored rows follow from
    // its length: 3,133,440 * 2 / (1920 * 3) = 1088. Otherwise rows padded to 16 are assumed.
    const int64_t rows = contiguous ? (int64_t(length) * 2) / (stride * 3) : AlignUp16(int32_t(h));
    const int64_t half = stride / 2;
    // YV12 stores the Cr plane straight after luma, then Cb. Both offsets name the last visible
    // row of their plane: with stride 1920, 1088 stored and 1080 visible rows, Cr is at 2,088,960
    // + 960 * 539 = 2,606,400 and Cb at 2,088,960 + 960 * 1083 = 3,128,640.
    const int64_t crOffset = rows * stride + half * (h / 2 - 1);
    const int64_t cbOffset = rows * stride + half * (rows / 2 + h / 2 - 1);
    // Every view ends inside the buffer.
    if (rows < h || (h - 1) * stride + w > int64_t(length) || crOffset + w / 2 > int64_t(length) ||
        cbOffset + w / 2 > int64_t(length))
        return false;
    // Each view starts at its last row and has a negative stride, which turns the picture upside
    // down without a separate pass.
    const ImageReference y(int32_t(w), int32_t(h), -int32_t(stride), kTexFormatAlpha8, pixels + stride * (h - 1));
    const ImageReference cb(int32_t(w / 2), int32_t(h / 2), -int32_t(half), kTexFormatAlpha8, pixels + cbOffset);
    const ImageReference cr(int32_t(w / 2), int32_t(h / 2), -int32_t(half), kTexFormatAlpha8, pixels + crOffset);
    planes[0]->BlitImage(y);
    planes[1]->BlitImage(cb);
    planes[2]->BlitImage(cr);
    return true;
}

// Rejects samples more than one second before the target, at most ten per decode. For a target of
// 5 s, a sample at 3.9 s is dropped and one at 4.0 s is taken. A sample without a time is accepted
// and recorded as 0.
bool WindowsVideoMedia::SkipEarlySamples(IMFSample* sample, void* argument)
{
    SkipState& state = *static_cast<SkipState*>(argument);
    LONGLONG time = 0;
    const bool timed = SUCCEEDED(sample->GetSampleTime(&time));
    if (timed && time + 10000000 < state.target && state.skipped < 10)
    {
        ++state.skipped;
        return false;
    }
    state.accepted = timed ? time : 0;
    return true;
}

// Decodes the next frame in sequence. It needs the RGB32 output type, and the conversion refuses
// an image that is not RGBA32.
bool WindowsVideoMedia::DecodeRGBA(ImageReference& image, VideoFrameInfo* info)
{
    if (!IsReadable() || !image.IsValidImage())
        return false;
    return ReadVideoSample(info, &WindowsVideoMedia::ConvertRGB32ToRGBA, &image, nullptr, nullptr);
}

bool WindowsVideoMedia::DecodePlanes(ImageReference* y, ImageReference* cb, ImageReference* cr, VideoFrameInfo* info)
{
    if (!IsReadable())
        return false;
    ImageReference* planes[3] = {y, cb, cr};
    return ReadVideoSample(info, &WindowsVideoMedia::CopyPlanes, planes, nullptr, nullptr);
}

// The first frame goes through DecodeFrameAt, which moves a seekable source to its start; later
// calls simply read on.
bool WindowsVideoMedia::DecodeNextInto(ImageReference& image)
{
    if (m_CurrentFrame == 0)
        return DecodeFrameAt(0, image);
    return DecodeRGBA(image, nullptr);
}

bool WindowsVideoMedia::SkipFrames(int64_t count)
{
    (void)count;
    return false;
}

// Seeks if the source allows it, then decodes. For a negative frame or a source that cannot seek,
// reading goes on from the current position.
bool WindowsVideoMedia::DecodeFrameAt(int64_t frame, ImageReference& image)
{
    if (!IsReadable() || !image.IsValidImage())
        return false;
    // Frame 50 at 25 frames per second is 2 s, so the target is 20,000,000 ticks.
    SkipState state{SaturatingFrameFromDouble(double(frame) / m_FrameRate * kTicksPerSecond), 0, 0};
    bool seekable = false;
    if (!CanSeek(seekable))
        return false;
    if (seekable && frame >= 0)
    {
        PROPVARIANT position;
        // With GUID_NULL as the time format, the position must be a signed 64-bit count of ticks.
        position.vt = VT_I8;
        position.hVal = state.target;
        const HRESULT hr = m_Reader->SetCurrentPosition(GUID_NULL, position);
        if (FAILED(hr))
        {
            ReportError("IMFSourceReader::SetCurrentPosition", hr, 0);
            return false;
        }
    }
    // A seek may land on an earlier key frame, so SkipEarlySamples drops samples that are far too
    // early.
    if (!ReadVideoSample(nullptr, &WindowsVideoMedia::ConvertRGB32ToRGBA, &image,
                         &WindowsVideoMedia::SkipEarlySamples, &state))
        return false;
    // Replaces the position ReadVideoSample advanced, which counted from before the seek. The time
    // is the accepted sample's own rather than one computed from the index.
    m_CurrentFrame = frame + 1;
    m_CurrentTime = double(state.accepted) / kTicksPerSecond;
    return true;
}

bool WindowsVideoMedia::SeekToFrameAndDecode(int64_t frame, ImageReference& image)
{
    return DecodeFrameAt(frame, image);
}

bool WindowsVideoMedia::SeekToTimeAndDecode(double seconds, ImageReference& image)
{
    return DecodeFrameAt(TimeToFrame(seconds), image);
}

// Moves the position without producing a picture, by dropping samples until one reaches the frame
// or the stream ends. A source that cannot seek returns true with the position unchanged.
bool WindowsVideoMedia::SeekToFrame(int64_t frame)
{
    if (!IsReadable())
        return false;
    bool seekable = false;
    if (!CanSeek(seekable))
        return false;
    if (!seekable)
        return true;
    PROPVARIANT position;
    position.vt = VT_I8;
    position.hVal = SaturatingFrameFromDouble(double(frame) / m_FrameRate * kTicksPerSecond);
    HRESULT hr = m_Reader->SetCurrentPosition(GUID_NULL, position);
    if (FAILED(hr))
    {
        ReportError("IMFSourceReader::SetCurrentPosition", hr, 0);
        return false;
    }
    for (;;)
    {
        DWORD flags = 0;
        LONGLONG time = 0;
        IMFSample* sample = nullptr;
        hr = m_Reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, &time, &sample);
        if (FAILED(hr) || (flags & MF_SOURCE_READERF_ERROR) != 0)
        {
            ReportError("IMFSourceReader::ReadSample", FAILED(hr) ? hr : E_FAIL, 0);
            ReleaseAndClear(sample);
            if ((flags & MF_SOURCE_READERF_ERROR) != 0)
                ReleaseReader();
            return false;
        }
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0)
        {
            ReleaseAndClear(sample);
            break;
        }
        if (sample == nullptr)
            continue;
        LONGLONG sampleTime = 0;
        const bool timed = SUCCEEDED(sample->GetSampleTime(&sampleTime));
        sample->Release();
        int64_t index = 0;
        if (timed && FrameIndexOf(sampleTime, m_FrameRate, index) && index >= frame)
            break;
    }
    m_CurrentFrame = frame;
    m_CurrentTime = FrameToTime(frame);
    for (uint16_t track = 0; track < m_Tracks.size(); ++track)
    {
        const double channels = m_Info.GetAudioChannelCount(track);
        const double rate = m_Info.GetAudioSampleRate(track);
        // Counts floats over all channels, so TakeAudioSamples resumes at the new position: 2
        // channels at 48,000 Hz, 25 frames per second and frame 50 give 2 * 1920 * 50 = 192,000.
        m_Tracks[track].delivered = SaturatingFrameFromDouble(channels * (rate / m_FrameRate * double(frame)));
    }
    return true;
}

// Appends audio until the track has delivered what the current video frame calls for; the caller's
// existing samples stay. Whole reader samples are taken, so a call may go past the amount due, and
// the next one then reads less.
bool WindowsVideoMedia::TakeAudioSamples(uint16_t track, dynamic_array<float>& samples)
{
    if (!IsReadable() || track >= m_Tracks.size() || !m_Tracks[track].enabled)
        return false;
    AudioTrack& record = m_Tracks[track];
    const double channels = m_Info.GetAudioChannelCount(track);
    // Rounded up to whole samples per video frame: 44,100 / 29.97 is about 1471.5, so 1472.
    const double perFrame = std::ceil(double(m_Info.GetAudioSampleRate(track)) / m_FrameRate);
    const int64_t due = SaturatingFrameFromDouble(double(m_CurrentFrame) * (channels * perFrame));
    while (record.delivered < due)
    {
        DWORD flags = 0;
        LONGLONG time = 0;
        IMFSample* sample = nullptr;
        const HRESULT hr = m_Reader->ReadSample(record.stream, 0, nullptr, &flags, &time, &sample);
        if (FAILED(hr) || sample == nullptr ||
            (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED)) != 0)
        {
            ReleaseAndClear(sample);
            // When the stream ends, fails or changes its format, the call still succeeds if the
            // array holds anything, including what it held on entry.
            return !samples.empty();
        }
        IMFMediaBuffer* buffer = nullptr;
        BYTE* data = nullptr;
        DWORD length = 0;
        if (SUCCEEDED(sample->ConvertToContiguousBuffer(&buffer)) &&
            SUCCEEDED(buffer->Lock(&data, nullptr, &length)))
        {
            // Four bytes per float; a partial value at the end is left out.
            const size_t count = length / 4;
            const size_t at = samples.size();
            samples.resize_uninitialized(at + count);
            std::memcpy(samples.data() + at, data, count * 4);
            record.delivered += int64_t(count);
            buffer->Unlock();
        }
        // Null when the conversion failed, which the helper accepts.
        ReleaseAndClear(buffer);
        sample->Release();
    }
    return true;
}

// May be called repeatedly: the mode becomes 255, so a second call releases nothing. The reader
// goes before the byte stream it reads from. The position is left alone, as Open resets it.
void WindowsVideoMedia::Close()
{
    if (m_Mode == 'r')
    {
        ReleaseReader();
        m_Tracks.clear();
        ReleaseAndClear(m_ByteStream);
    }
    m_Path = CoreString();
    m_Mode = 255;
    m_Opened = false;
    m_Info = WindowsVideoMediaInfo();
}

// Builds the track list for ReportError by walking the native types as InitAudioStreams does.
// Without a reader the text is empty.
CoreString WindowsVideoMedia::DescribeTracks() const
{
    CoreString text;
    if (m_Reader == nullptr)
        return text;
    for (DWORD stream = 0;; ++stream)
        for (DWORD index = 0;; ++index)
        {
            IMFMediaType* type = nullptr;
            const HRESULT hr = m_Reader->GetNativeMediaType(stream, index, &type);
            if (hr == MF_E_NO_MORE_TYPES)
                break;
            if (hr == MF_E_INVALIDSTREAMNUMBER)
                return text;
            MFGUID major = GUID_NULL;
            // The order of the tests matters: after a failed call `type` may be null and must not
            // be used.
            if (FAILED(hr) || FAILED(type->GetMajorType(&major)))
            {
                text += "   Unreadable Track\n";
                ReleaseAndClear(type);
                // A failed query ends the walk, since later indices could fail the same way
                // without end; an unreadable major type only skips this entry.
                if (FAILED(hr))
                    return text;
                continue;
            }
            if (major == MFMediaType_Audio || major == MFMediaType_Video)
            {
                text += major == MFMediaType_Audio ? "   Audio Track, type: " : "   Video Track, type: ";
                MFGUID subtype;
                if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)))
                {
                    // A byte outside printable ASCII shows as '.' (the text
                    // is logged as a C string).
                    char code[6] = {char(subtype.Data1 >> 24), char(subtype.Data1 >> 16), char(subtype.Data1 >> 8),
                                    char(subtype.Data1), '\n', 0};
                    // A subtype that is a small number rather than a character code, such as 3 for
                    // float audio, shows as four dots.
                    for (int i = 0; i < 4; ++i)
                        if (uint8_t(code[i]) < 0x20 || uint8_t(code[i]) > 0x7E)
                            code[i] = '.';
                    text += code;
                }
                else
                    text += "<could not read>\n";
            }
            else
            {
                // The text needs 27 characters and a terminator, as only the first four bytes of
                // the last field are printed.
                char guid[48];
                std::snprintf(guid, sizeof(guid), "%.8lX-%.4hX-%.4hX-%.2hhX%.2hhX%.2hhX%.2hhX", (unsigned long)major.Data1,
                              (unsigned short)major.Data2, (unsigned short)major.Data3,
                              (unsigned char)major.Data4[0], (unsigned char)major.Data4[1],
                              (unsigned char)major.Data4[2], (unsigned char)major.Data4[3]);
                text += "   Unknown Track type: ";
                text += guid;
                text += "\n";
            }
            type->Release();
        }
}

// Logs a failure with its context, the system's message and the track list. Level 2 gives a
// warning, any other level an error. It does not change the object, so callers do their own
// clean-up.
void WindowsVideoMedia::ReportError(const char* context, int32_t code, int level) const
{
    CoreString details;
    WCHAR message[4096];
    const DWORD length = MFKitFormatMessage(code, message, 4096);
    if (length != 0)
    {
        dynamic_array<UTF16> units(kMemVideo);
        // Copied unit by unit up to the returned length, because WCHAR and UTF16 are separate
        // types.
        for (DWORD i = 0; i < length; ++i)
            units.push_back(UTF16(message[i]));
        UTF16ToCoreString(units.data(), uint32_t(units.size()), details);
    }
    else if (code == NS_E_INCOMPATIBLE_SERVER)
        details = "The server is not a compatible streaming media server.";
    else if (code == MF_E_UNSUPPORTED_BYTESTREAM_TYPE)
        details = "The byte stream type of the given URL is unsupported.";
    else if (code == MF_E_TOPO_CODEC_NOT_FOUND)
        details = "No suitable transform was found to encode or decode the content.";
    else if ((uint32_t(code) & 0xFFFF) == 12002)
        details = "The request has timed out.";
    else
        details = "<Empty>";
    const CoreString tracks = DescribeTracks();
    const uint32_t mode = level == 2 ? kLogModeWarning : kLogModeError;
    ORVEX_REPORT(mode, 0, "WindowsVideoMedia error 0x%08x while reading %s\n\nContext: %s\nError details: %s\nTrack types:\n%s",
                 uint32_t(code), m_Path.c_str(), context, details.c_str(), tracks.c_str());
}
