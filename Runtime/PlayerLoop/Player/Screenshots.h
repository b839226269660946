#pragma once

// Screenshots that scripts ask for with a path and a super-size factor. The
// request is only remembered; the capture runs in the loop's screen-capture
// step (after the end-of-frame coroutines, before presenting), so the image
// shows the finished frame. A factor N of 2 or more renders the frame N x N
// times with sub-pixel camera offsets and interleaves the tiles into an image
// N times as wide and high. PNG encoding and the file write run on one
// writer thread, joined before the next job starts and at quit, so at most one
// write runs and files are written in request order.
//
// What a super-sized capture needs of the cameras, textures and canvases goes
// through ScreenshotRenderHooks; with none installed each tile is the back
// buffer as it stands. The player loop installs the render manager's camera
// steps (InstallScreenshotCameraHooks): the on-screen cameras' projections
// offset per tile, the textures' mip biases lowered and the anisotropic
// limits raised for the capture. The canvases' step comes with the canvases.
//
// Threading: requests, captures and the writer's start on the main thread;
// the writer owns its job.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class Image;

struct ScreenshotRenderHooks
{
    // Saves the on-screen cameras' viewports and the textures' mip biases and
    // anisotropic limits, and lowers the biases for the factor. Default: nothing.
    void (*beginSuperSize)(int32_t factor) = nullptr;
    // Renders display 0 once with the cameras offset for tile (column,
    // row) of factor x factor: the canvases' pre-render handlers, the
    // cameras, then the GUI and the overlay. Default: nothing.
    void (*renderTile)(int32_t column, int32_t row, int32_t factor) = nullptr;
    // Gives back what beginSuperSize saved. Default: nothing.
    void (*endSuperSize)() = nullptr;
};
void SetScreenshotRenderHooks(const ScreenshotRenderHooks& hooks);
const ScreenshotRenderHooks& GetScreenshotRenderHooks();
ORVEX_HOOK_PROVIDERS(ScreenshotRenderHooks, "the screenshot cameras (orvex_player)")
ORVEX_HOOK_MEMBERS(ScreenshotRenderHooks, beginSuperSize, renderTile, endSuperSize)

// The camera steps of a super-sized capture (ScreenshotCameras.cpp), and
// their installation as the hooks.
void BeginSuperSizeCameras(int32_t factor);
void RenderSuperSizeTile(int32_t column, int32_t row, int32_t factor);
void EndSuperSizeCameras();
void InstallScreenshotCameraHooks();

// Remembers the request: the path made absolute, the factor clamped to 0..16.
// A later request in the same frame replaces the earlier one.
void RequestScreenshot(const CoreString& path, int32_t superSize);
bool IsScreenshotPending();
int32_t GetPendingScreenshotSuperSize();

// The loop step: captures a pending request and hands it to the writer.
void ProcessPendingScreenshot();
// The screen's rectangle (the loop's screen size) as an RGBA32 image; null
// when the device cannot read it back. The caller owns the image.
Image* CaptureScreenshotImage(int32_t superSize);
// Moves tile pixel (x, y) to result pixel (x * factor + column, y * factor + row).
void InterleaveScreenshotTile(const Image& tile, Image& result, int32_t column, int32_t row, int32_t factor);
// The sub-pixel projection offset of tile (column, row) on a camera of pixel
// size width x height, applied to a column-major projection matrix.
void OffsetProjectionForTile(float matrix[16], bool orthographic, float width, float height, int32_t column,
                             int32_t row, int32_t factor);

// Encodes the image as 8-bit RGB PNG and writes it; logs "Failed to store
// screen shot (<path>)" on failure. The writer thread's work, callable directly.
bool WriteScreenshotFile(const Image& image, const CoreString& path);
// Joins the writer thread (at quit, and before each new job).
void StopScreenshotWriter();
