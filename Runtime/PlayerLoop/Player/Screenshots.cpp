/*
 * Turns a remembered screenshot request into a PNG on disk in two stages. The main thread reads
 * the back buffer into an image, or renders and interleaves factor x factor tiles, and packs image
 * and path into a heap job. One writer thread then encodes, saves and frees that job. The request
 * variables have no lock, so they belong to the main thread; the job carries what the writer
 * needs.
 */
#include "Runtime/PlayerLoop/Player/Screenshots.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Textures/Image.h"

namespace
{
constexpr int32_t kMaxSuperSize = 16;

bool s_Pending = false;
CoreString* s_PendingPath = nullptr;
int32_t s_PendingSuperSize = 0;

struct ScreenshotJob
{
    CoreString path;
    Image* image = nullptr;
};

Thread& WriterThread()
{
    // Never destroyed: joined by StopScreenshotWriter at quit.
    static Thread* s_Writer = new Thread();
    return *s_Writer;
}

// Owns the job: image and job are both deleted here even when the write fails, so the caller must
// not touch them after handing over.
void* WriteScreenshotJob(void* userData)
{
    ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
    WriteScreenshotFile(*job->image, job->path);
    ORVEX_DELETE(job->image, kMemNewDelete);
    ORVEX_DELETE(job, kMemNewDelete);
    return nullptr;
}

bool ReadBack(Image& image)
{
    return IsGfxDevice() &&
           GetGfxDevice().CaptureScreenshot(0, 0, image.GetWidth(), image.GetHeight(), image.GetData());
}
} // namespace

void RequestScreenshot(const CoreString& path, int32_t superSize)
{
    if (s_PendingPath == nullptr)
        s_PendingPath = ORVEX_NEW(CoreString, kMemNewDelete);
    *s_PendingPath = ResolvePath(path);
    s_Pending = true;
    // 40 becomes 16 and -3 becomes 0; 0 and 1 both lead to a plain capture.
    s_PendingSuperSize = std::clamp(superSize, 0, kMaxSuperSize);
}

bool IsScreenshotPending()
{
    return s_Pending;
}

int32_t GetPendingScreenshotSuperSize()
{
    return s_PendingSuperSize;
}

void ProcessPendingScreenshot()
{
    if (!s_Pending)
        return;
    // Cleared before the capture, so a failed one is logged once and not retried on every
    // following frame.
    s_Pending = false;
    Image* image = CaptureScreenshotImage(s_PendingSuperSize);
    if (image == nullptr)
    {
        ORVEX_ERROR("Failed to capture screen shot");
        return;
    }
    ScreenshotJob* job = ORVEX_NEW(ScreenshotJob, kMemNewDelete);
    job->path = *s_PendingPath;
    job->image = image;
    Thread& writer = WriterThread();
    writer.Stop(false);
    writer.SetName("ScreenshotWriter");
    // If the thread cannot start, the file is written on this thread, which also frees the job.
    if (!writer.Run(&WriteScreenshotJob, job))
        WriteScreenshotJob(job);
}

void InterleaveScreenshotTile(const Image& tile, Image& result, int32_t column, int32_t row, int32_t factor)
{
    if (!tile.IsValidImage() || !result.IsValidImage() || tile.GetFormat() != kTexFormatRGBA32 ||
        result.GetFormat() != kTexFormatRGBA32)
        return;
    for (int32_t y = 0; y < tile.GetHeight(); ++y)
    {
        // With factor 4, pixel (10, 5) of tile (1, 2) lands at (41, 22); the 16 tiles together
        // fill each result pixel once.
        const int32_t ry = y * factor + row;
        if (ry >= result.GetHeight())
            break;
        const uint8_t* src = tile.GetRow(y);
        uint8_t* dst = result.GetRow(ry);
        for (int32_t x = 0; x < tile.GetWidth(); ++x)
        {
            const int32_t rx = x * factor + column;
            if (rx >= result.GetWidth())
                break;
            std::memcpy(dst + static_cast<size_t>(rx) * 4, src + static_cast<size_t>(x) * 4, 4);
        }
    }
}

void OffsetProjectionForTile(float matrix[16], bool orthographic, float width, float height, int32_t column,
                             int32_t row, int32_t factor)
{
    // One pixel spans 2 / width in clip space. Factor 4 gives columns 0 to 3 shifts of -0.5,
    // -0.25, 0 and 0.25 pixel; at width 1920, column 0 yields -0.5 / 960.
    const float dx = (float(column) / float(factor) - 0.5f) / (width / 2.0f);
    const float dy = (float(row) / float(factor) - 0.5f) / (height / 2.0f);
    if (orthographic)
    {
        matrix[12] -= dx;
        matrix[13] -= dy;
    }
    else
    {
        // Perspective clip w is -z, so dx added to the z column becomes -dx after the divide, the
        // same shift the orthographic branch, with w = 1, subtracts directly.
        matrix[8] += dx;
        matrix[9] += dy;
    }
}

Image* CaptureScreenshotImage(int32_t superSize)
{
    int32_t width = 0, height = 0;
    GetShellScreenSize(width, height);
    if (width <= 0 || height <= 0)
        return nullptr;

    if (superSize < 2)
    {
        Image* image = ORVEX_NEW(Image, kMemNewDelete, width, height, kTexFormatRGBA32);
        if (!image->IsValidImage() || !ReadBack(*image))
        {
            ORVEX_DELETE(image, kMemNewDelete);
            return nullptr;
        }
        return image;
    }

    const int32_t n = superSize;
    Image* result = ORVEX_NEW(Image, kMemNewDelete, width * n, height * n, kTexFormatRGBA32);
    if (!result->IsValidImage())
    {
        ORVEX_DELETE(result, kMemNewDelete);
        return nullptr;
    }
    Image tile(width, height, kTexFormatRGBA32);
    BeginSuperSizeCameras(n);
    bool ok = true;
    // A failed read-back ends both loops, yet control still reaches EndSuperSizeCameras, so the
    // biases and limits are restored.
    for (int32_t i = 0; i < n && ok; ++i)
        for (int32_t j = 0; j < n && ok; ++j)
        {
            RenderSuperSizeTile(j, i, n);
            ok = ReadBack(tile);
            if (ok)
                InterleaveScreenshotTile(tile, *result, j, i, n);
        }
    EndSuperSizeCameras();
    if (!ok)
    {
        ORVEX_DELETE(result, kMemNewDelete);
        return nullptr;
    }
    return result;
}

bool WriteScreenshotFile(const Image& image, const CoreString& path)
{
    // Copying into RGB24 drops alpha, so the back buffer's alpha cannot make the PNG transparent.
    Image rgb(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    rgb.BlitImage(image, kImageBlitCopy);
    std::vector<uint8_t> png;
    png.reserve(4096);
    if (!EncodeImageToPNG(rgb, png) || !WriteBytesToFile(png.data(), png.size(), path))
    {
        ORVEX_ERROR("Failed to store screen shot (%s)", path.c_str());
        return false;
    }
    return true;
}

void StopScreenshotWriter()
{
    WriterThread().Stop(false);
}
