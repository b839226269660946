// The test server as a program, for checks from outside:
//
//   vrpn-test-server <analog device> <step in ms>
//
// serves the analog device on 127.0.0.1 at a port the system picks, prints
// "port <n>" and, every step, sets channel 0 to the step number / 100
// (channel 1 to its negative), until standard input closes.

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "Kits/VRPN/TestServer/VRPNTestServer.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) <= 0)
    {
        std::fprintf(stderr, "usage: vrpn-test-server <analog device> <step in ms>\n");
        return 2;
    }
    VRPNTestServer server;
    if (!server.Start())
    {
        std::fprintf(stderr, "vrpn-test-server: no socket on 127.0.0.1\n");
        return 1;
    }
    server.AddDevice(argv[1], kVRPNAnalog);
    std::printf("port %d\n", server.GetPort());
    std::fflush(stdout);
    const int step = std::atoi(argv[2]);
    for (int count = 1;; ++count)
    {
        const double values[2] = {count / 100.0, -count / 100.0};
        server.SetAnalog(argv[1], values, 2);
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, step) > 0)
        {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0)
                break;
        }
    }
    server.Stop();
    return 0;
}
