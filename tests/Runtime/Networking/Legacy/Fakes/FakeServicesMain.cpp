// The fake services as a program of the checks from outside:
//   fake-legacy-services master <seconds>
// runs the fake master server on 127.0.0.1 (an ephemeral port), prints
// "listening <port>", then every line of its log as it happens, prefixed by
// the milliseconds since start ("1520 update 1"), and ends after <seconds>.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/Runtime/Networking/Legacy/Fakes/FakeServices.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "master") != 0)
    {
        std::fprintf(stderr, "usage: fake-legacy-services master <seconds>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    fakes::FakeMasterServer master;
    std::printf("listening %d\n", int(master.Port()));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(int64_t(std::atof(argv[2]) * 1000));
    size_t printed = 0;
    while (Clock::now() < end)
    {
        master.Update();
        for (; printed < master.Log().size(); ++printed)
        {
            const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            std::printf("%lld %s\n", ms, master.Log()[printed].c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}
