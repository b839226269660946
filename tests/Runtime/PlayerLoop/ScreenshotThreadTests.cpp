/*
 * Runs screenshots from request to PNG file against a device whose pixels encode where they came
 * from. RequestScreenshot stores a path and a factor, ProcessPendingScreenshot captures from the
 * device, and the writer then stores the file. The tests therefore call StopScreenshotWriter
 * before they read a file or count store errors. The screen size and the GUI pass come in through
 * hooks, which are plain functions and so share their data with the tests through globals. The
 * last test checks the projection arithmetic alone, without a device.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
int32_t g_Width = 0;
int32_t g_Height = 0;
// One entry for each GUI pass of a tile; a capture at plain screen size leaves it empty.
std::vector<std::string> g_Calls;

// Each super-sized tile's GUI pass, with the textures' anisotropic maximum
// the capture set meanwhile.
void TileGUI(int32_t)
{
    int32_t low = 0, high = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(low, high);
    g_Calls.push_back("tile " + std::to_string(high));
}

void ScreenSize(int32_t& width, int32_t& height)
{
    width = g_Width;
    height = g_Height;
}

// The back buffer's pixel (x, y) tells the tile and the pixel it came from:
// tiles are captured row by row, `factor` to a row.
class CaptureDevice : public gfxtest::TestGfxDevice
{
public:
    bool fail = false;
    // The device is not told the factor of a request, so a test with several tiles sets the same
    // number here before processing.
    int32_t factor = 1;
    int32_t captures = 0;
    bool CaptureScreenshot(int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba32) override
    {
        if (fail)
            return false;
        // With factor 2, capture 3 is column 1 of row 1, and its blue value below becomes 1 * 16 +
        // 1 = 17.
        const int32_t column = captures % factor, row = captures / factor;
        ++captures;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                uint8_t* p = rgba32 + (static_cast<size_t>(y) * width + x) * 4;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                // Factors go up to 16, so a column is at most 15 and row and column fit in one
                // byte without overlapping.
                p[2] = static_cast<uint8_t>(row * 16 + column);
                // Not opaque on purpose: the stored file is checked to have no alpha channel.
                p[3] = 128;
            }
        return true;
    }
};

class ScreenshotThreadTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Saved = GetShellScreenHooks();
        // Changing a copy keeps the other hooks as they were, while m_Saved stays untouched for
        // TearDown.
        ShellScreenHooks screen = m_Saved;
        screen.getScreenSize = &ScreenSize;
        SetShellScreenHooks(screen);
        m_Table = GetPlayerLoopHookTable();
        GetPlayerLoopHookTable().displayGUIHook = &TileGUI;
        Texture::GetGlobalAnisotropicFilteringLimits(m_Aniso[0], m_Aniso[1]);
        // Known limits that differ from the 16 seen during tiles, so both the raising and the
        // giving back can be checked.
        Texture::SetGlobalAnisotropicFilteringLimits(1, 9);
        g_Calls.clear();
        g_Width = 8;
        g_Height = 6;
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Folder = testsupport::MakeScratchFolder("screenshots");
    }
    void TearDown() override
    {
        // The writer is stopped first, so no file is still being written when the folder is
        // removed below.
        StopScreenshotWriter();
        SetMainGfxDevice(nullptr);
        SetGfxDeviceForCurrentThread(nullptr);
        Texture::SetGlobalAnisotropicFilteringLimits(m_Aniso[0], m_Aniso[1]);
        GetPlayerLoopHookTable() = m_Table;
        SetShellScreenHooks(m_Saved);
        testsupport::RemoveTree(m_Folder);
        EngineFixture::TearDown();
    }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }
    // The anisotropic limits as they stand (1 and 9 outside a capture).
    static std::pair<int32_t, int32_t> Aniso()
    {
        int32_t low = 0, high = 0;
        Texture::GetGlobalAnisotropicFilteringLimits(low, high);
        return {low, high};
    }

    ShellScreenHooks m_Saved;
    PlayerLoopHookTable m_Table;
    int32_t m_Aniso[2] = {};
    CaptureDevice m_Device;
    std::string m_Folder;
};

bool ReadPNG(const std::string& path, png_image& header, std::vector<uint8_t>& pixels)
{
    // The simplified PNG interface needs a zeroed header with its version set before reading
    // begins.
    header = png_image();
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&header, path.c_str()))
        return false;
    // The format found in the file decides the pixel layout, 3 bytes each for RGB, and is put back
    // into the header so the caller can test it.
    const uint32_t format = header.format;
    pixels.resize(PNG_IMAGE_SIZE(header));
    // A row stride of 0 means tightly packed rows, the top row first.
    const bool ok = png_image_finish_read(&header, nullptr, pixels.data(), 0, nullptr) != 0;
    header.format = format;
    return ok;
}
} // namespace

TEST_F(ScreenshotThreadTest, FactorIsClampedAndALaterRequestReplacesTheEarlier)
{
    struct Case
    {
        int32_t asked;
        int32_t stored;
    };
    // Factors are held within 0 to 16: 40 becomes 16 and -3 becomes 0. None of these requests is
    // processed, so each one replaces the one before.
    for (const Case& c : {Case{40, 16}, Case{-3, 0}, Case{0, 0}, Case{1, 1}, Case{16, 16}, Case{5, 5}})
    {
        RequestScreenshot(Path("a.png").c_str(), c.asked);
        EXPECT_EQ(GetPendingScreenshotSuperSize(), c.stored) << c.asked;
    }

    RequestScreenshot(Path("first.png").c_str(), 1);
    RequestScreenshot(Path("second.png").c_str(), 0);
    ProcessPendingScreenshot();
    EXPECT_FALSE(IsScreenshotPending());
    // Stopping the writer completes the file, so the reads below see the finished result.
    StopScreenshotWriter();
    // An empty read means that nothing was stored for the replaced request.
    EXPECT_TRUE(testsupport::ReadFile(Path("first.png")).empty());
    png_image header;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPNG(Path("second.png"), header, pixels));
    EXPECT_EQ(header.width, 8u);
    EXPECT_EQ(header.height, 6u);
    EXPECT_EQ(header.format, static_cast<uint32_t>(PNG_FORMAT_RGB)) << "the file has no alpha";
    EXPECT_TRUE(g_Calls.empty()) << "factors 0 and 1 capture once at screen size";

    // Nothing pending: the step does nothing.
    ProcessPendingScreenshot();
    StopScreenshotWriter();
}

TEST_F(ScreenshotThreadTest, SuperSizeInterleavesTheTilesIntoAnImageNTimesAsLarge)
{
    RequestScreenshot(Path("big.png").c_str(), 2);
    // Set before processing, because the tiles are captured there and not at the request.
    m_Device.factor = 2;
    ProcessPendingScreenshot();
    StopScreenshotWriter();
    // The capture raises the anisotropic limits around the four tiles and
    // gives them back.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"tile 16", "tile 16", "tile 16", "tile 16"}));
    EXPECT_EQ(Aniso(), std::make_pair(1, 9));
    png_image header;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadPNG(Path("big.png"), header, pixels));
    ASSERT_EQ(header.width, 16u);
    ASSERT_EQ(header.height, 12u);
    // Result pixel (5, 2) comes from column 1 of tile row 0, pixel (2, 1), so it holds red 2,
    // green 1 and blue 1. It lies in file row 11 - 2 = 9, at three bytes per pixel.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            // The file's first row is the top of the picture, the image's last.
            const uint8_t* p = pixels.data() + (static_cast<size_t>(11 - y) * 16 + x) * 3;
            // Result pixel (x*N + j, y*N + i) comes from tile (j, i)'s pixel (x, y).
            EXPECT_EQ(p[0], x / 2) << x << "," << y;
            EXPECT_EQ(p[1], y / 2) << x << "," << y;
            EXPECT_EQ(p[2], (y % 2) * 16 + (x % 2)) << x << "," << y;
        }
}

TEST_F(ScreenshotThreadTest, CaptureAndStoreFailuresAreLoggedAndDropTheRequest)
{
    LogCapture log;
    m_Device.fail = true;
    RequestScreenshot(Path("none.png").c_str(), 0);
    ProcessPendingScreenshot();
    RequestScreenshot(Path("none.png").c_str(), 3);
    ProcessPendingScreenshot();
    EXPECT_FALSE(IsScreenshotPending());
    // Capture errors are logged during processing, before the writer is stopped. The request with
    // factor 3 adds one error for the whole image, not one for each of its nine tiles.
    EXPECT_EQ(log.Count("Failed to capture screen shot"), 2);
    // Only the request with factor 3 has a GUI pass, so this entry shows that the limits were
    // already raised when its tile failed.
    EXPECT_EQ(g_Calls.back(), "tile 16");
    EXPECT_EQ(Aniso(), std::make_pair(1, 9)) << "a failed tile still gives back the saved state";

    m_Device.fail = false;
    // The folder does not exist and is not created, so the capture succeeds and the failure comes
    // from storing, counted once the writer has stopped.
    const std::string bad = Path("missing-folder/shot.png");
    RequestScreenshot(bad.c_str(), 0);
    ProcessPendingScreenshot();
    StopScreenshotWriter();
    EXPECT_EQ(log.Count(("Failed to store screen shot (" + bad + ")").c_str()), 1);
}

TEST(ScreenshotProjection, TileOffsetsMoveOrthographicTranslationAndPerspectiveSkew)
{
    float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Column 1, row 0 of 2: the vertical step is (0 / 2 - 0.5) / (480 / 2) = -0.5 / 240. The
    // orthographic translation moves by the negative of the step, hence the positive value
    // expected in element 13.
    OffsetProjectionForTile(ortho, true, 640.0f, 480.0f, 1, 0, 2);
    EXPECT_FLOAT_EQ(ortho[12], 0.0f) << "j/N - 0.5 is 0 for column 1 of 2";
    EXPECT_FLOAT_EQ(ortho[13], 0.5f / 240.0f);
    float perspective[16] = {};
    // Column 0, row 0 of 4 gives -0.5 / 320 and -0.5 / 240. In perspective the step goes into
    // elements 8 and 9 with its sign kept, and the translation stays as it was.
    OffsetProjectionForTile(perspective, false, 640.0f, 480.0f, 0, 0, 4);
    EXPECT_FLOAT_EQ(perspective[8], -0.5f / 320.0f);
    EXPECT_FLOAT_EQ(perspective[9], -0.5f / 240.0f);
    EXPECT_FLOAT_EQ(perspective[12], 0.0f);
}
