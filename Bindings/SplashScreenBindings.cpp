// The internal calls of OrvexEngine.Rendering.SplashScreen (its own core
// group): a script restarts, draws and queries the start-up splash screen
// (Runtime/PlayerLoop/Player/SplashScreen.h). Main thread.

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/PlayerLoop/Player/SplashScreen.h"

namespace
{
void Begin()
{
    BeginSplashScreen();
}

bool GetIsFinished()
{
    return IsSplashScreenFinished();
}

// The background is cleared while the logos still show.
void Draw()
{
    DrawSplashScreen(!IsSplashFadingOut());
}

const char* const kSplashScreenCallNames[] = {
    "OrvexEngine.Rendering.SplashScreen::Begin",
    "OrvexEngine.Rendering.SplashScreen::get_isFinished",
    "OrvexEngine.Rendering.SplashScreen::Draw",
    nullptr,
};
const void* const kSplashScreenCallFunctions[] = {
    reinterpret_cast<const void*>(&Begin),
    reinterpret_cast<const void*>(&GetIsFinished),
    reinterpret_cast<const void*>(&Draw),
    nullptr,
};
static_assert(sizeof(kSplashScreenCallNames) == sizeof(kSplashScreenCallFunctions), "one function per name");

void RegisterSplashScreenBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSplashScreenCallNames, kSplashScreenCallFunctions});
}

const CoreInternalCallRegistration s_SplashScreen(kCallsSplashScreen, RegisterSplashScreenBindings);
} // namespace
