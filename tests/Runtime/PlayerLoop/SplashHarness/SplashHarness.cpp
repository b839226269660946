// The splash screen's harness for the check from outside
// (splash_screen_check.py): the fixture of one 1-second logo, logo style 1,
// the engine logo on (drawn in its strip), the dolly animation, background
// (0.8, 0.6, 0.4, 1) at overlay opacity 1, a 1920 x 1080 screen and the
// linear colour space, driven on the recording device of the renderer in
// ORVEX_SPLASH_RENDERER with one frame per clock value of ORVEX_SPLASH_TIMES
// (comma-separated seconds). Per frame it prints
//   frame <time> <state>
//   clear <r> <g> <b> <a>           (when the frame cleared)
//   quad <r> <g> <b> <a> then u v x y z of each of the four vertices
// with the colours as the device got them (halved).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Runtime/PlayerLoop/SplashScreenFixture.h"

namespace
{
using namespace splashtest;

class SplashHarness : public SplashScreenFixture
{
};

std::vector<double> Times()
{
    std::vector<double> times;
    const char* text = std::getenv("ORVEX_SPLASH_TIMES");
    while (text != nullptr && *text != 0)
    {
        char* end = nullptr;
        times.push_back(std::strtod(text, &end));
        if (end == text)
            break;
        text = *end == ',' ? end + 1 : end;
    }
    return times;
}
} // namespace

TEST_F(SplashHarness, PrintsTheFixtureFrames)
{
    const char* renderer = std::getenv("ORVEX_SPLASH_RENDERER");
    m_Splash.SetRendererID(renderer != nullptr ? std::atoi(renderer) : kGfxRendererVulkan);
    s_ColorSpace = kLinearColorSpace;
    MakeEngineLogo();
    AddLogo(MakeSprite(100.0f, 50.0f), 1.0f);
    Splash().m_SplashScreenAnimation = kSplashScreenAnimationFixed;
    Splash().m_SplashScreenLogoStyle = 1;
    Splash().m_SplashScreenOverlayOpacity = 1.0f;
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.8f, 0.6f, 0.4f, 1.0f);
    const std::vector<double> times = Times();
    ASSERT_FALSE(times.empty()) << "ORVEX_SPLASH_TIMES names the clock values";
    s_Now = times.front();
    BeginSplashScreen();
    for (double time : times)
    {
        const std::vector<SplashQuad> quads = DrawAt(time);
        std::printf("frame %.17g %d\n", time, GetSplashScreenState());
        for (const std::vector<float>& clear : m_Splash.clears)
            std::printf("clear %.9g %.9g %.9g %.9g\n", clear[0], clear[1], clear[2], clear[3]);
        for (const SplashQuad& quad : quads)
        {
            std::string line = "quad";
            char number[32];
            for (float channel : quad.color)
            {
                std::snprintf(number, sizeof(number), " %.9g", channel);
                line += number;
            }
            for (const auto& vertex : quad.vertices)
                for (float value : vertex)
                {
                    std::snprintf(number, sizeof(number), " %.9g", value);
                    line += number;
                }
            std::printf("%s\n", line.c_str());
        }
    }
    std::fflush(stdout);
}
