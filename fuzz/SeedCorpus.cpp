// Writes the seed corpora of the fuzz targets with the project's own writers:
//   fuzz-seeds <fuzz folder>
// fills <fuzz folder>/corpus/<target>/ and the reproducers the writers can
// make in <fuzz folder>/regressions/<target>/ (run once by hand; the output
// is committed). Seeds stay small: each target grows its own corpus when
// fuzzed.
//
// Each target writes its own seeds with the Seed<Target> function at the end
// of its file (SeedSupport.h); this tool runs the replayer built beside it
// (fuzz-replay <target> --seeds) for every target, in name order, each in a
// process of its own, so one target's seeds never depend on what another's
// made before them.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Every target of the replayer (written by the build).
const char* const kTargets[] = {
#include "FuzzTargetNames.inc"
};

// Runs `replayer <target> --seeds <root>` for every target, in name order;
// false when one fails.
bool RunTargetSeeds(const std::filesystem::path& replayer, const std::filesystem::path& root)
{
    const std::string folder = root.string();
    for (const char* target : kTargets)
    {
        char* const arguments[] = {const_cast<char*>(replayer.c_str()), const_cast<char*>(target),
                                   const_cast<char*>("--seeds"), const_cast<char*>(folder.c_str()), nullptr};
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, replayer.c_str(), nullptr, nullptr, arguments, environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::fprintf(stderr, "fuzz-seeds: %s --seeds failed\n", target);
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz-seeds <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path root = std::filesystem::absolute(argv[1]);
    if (!RunTargetSeeds(std::filesystem::canonical("/proc/self/exe").parent_path() / "fuzz-replay", root))
        return 1;
    std::printf("seeds written under %s\n", (root / "corpus").c_str());
    return 0;
}
