// The player executable's entry.

#include "Platform/Windows/PlayerMain.h"

#if defined(ORVEX_SANITIZER_ADDRESS)
// The scripting runtime is never shut down (its shut-down waits for its own
// threads and it cannot start again), so what it still holds at exit is no
// leak of the player's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0.so.1\n";
}
#endif

int main(int argc, char** argv)
{
    return PlayerMain(nullptr, argc, argv, 1);
}
