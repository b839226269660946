// Start-up of the sample game in batch mode beside its floor (StartupFloor.cpp:
// the scripting runtime started, the data folder read and the same two
// assemblies loaded with the same first static call, nothing else). Each
// iteration starts a process and times, from just before the spawn to the
// line that marks the end, with the clock of the benchmark (manual time):
//   BM_StartToFirstFrame        `Sample -batchmode -nographics -logfile -` to
//                               the script's first Update line
//   BM_StartToFirstFrameFloor   `startup_floor Sample_Data` to its ready line
// and, from the same runs, the time each process reports for its assemblies:
//   BM_AssemblyReload                the player's "- Completed reload, in <s> seconds"
//   BM_AssemblyReloadFloor           the floor's "assemblies in <s> seconds"
//   BM_AssemblyReloadFullCollection  the floor with the full collection the
//                                    reload runs after the engine assembly
//   BM_AssemblyReloadNoInitializer   the floor without its static call
// On a loaded machine the wall times wait in the run queue; the processor
// time is steadier:
//   BM_StartToFirstFrameProcessorTime(Floor)  the run time of all the
//                               process's threads (/proc/<pid>/task/*/schedstat)
//                               when the mark was read
// The process is then asked to end (SIGTERM, SIGKILL after 10 s), outside the
// timed part.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace
{
struct Launch
{
    double secondsToMarker = -1.0;
    double processorSeconds = -1.0;
    std::string output;
};

// The run time of every thread of the process so far, or -1.
double ProcessorSeconds(pid_t process)
{
    const std::string folder = "/proc/" + std::to_string(process) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (tasks == nullptr)
        return -1.0;
    unsigned long long nanoseconds = 0;
    while (dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        FILE* file = std::fopen((folder + "/" + task->d_name + "/schedstat").c_str(), "r");
        if (file == nullptr)
            continue;
        unsigned long long run = 0;
        if (std::fscanf(file, "%llu", &run) == 1)
            nanoseconds += run;
        std::fclose(file);
    }
    closedir(tasks);
    return double(nanoseconds) * 1e-9;
}

void Stop(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 1000; ++i)
    {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Runs `arguments` in `folder`, its standard output and error on one pipe,
// until a line holds `marker` (or the output ends, or 60 s pass).
Launch Run(const std::vector<std::string>& arguments, const char* folder, const char* marker)
{
    Launch launch;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return launch;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return launch;
    }
    char buffer[65536];
    size_t searched = 0;
    for (;;)
    {
        pollfd wait = {pipeEnds[0], POLLIN, 0};
        if (poll(&wait, 1, 60000) <= 0)
            break;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        launch.output.append(buffer, size_t(got));
        const size_t found = launch.output.find(marker, searched > 0 ? searched - 1 : 0);
        if (found != std::string::npos)
        {
            launch.secondsToMarker = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            launch.processorSeconds = ProcessorSeconds(child);
            break;
        }
        searched = launch.output.size() >= std::strlen(marker) ? launch.output.size() - std::strlen(marker) : 0;
    }
    close(pipeEnds[0]);
    Stop(child);
    return launch;
}

// The number after `prefix` in the output, or -1.
double NumberAfter(const std::string& output, const char* prefix)
{
    const size_t at = output.find(prefix);
    return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + std::strlen(prefix));
}

Launch RunSample()
{
    return Run({ORVEX_SAMPLE_DIR "/Sample", "-batchmode", "-nographics", "-logfile", "-"}, ORVEX_SAMPLE_DIR,
               "Spinner: Update 0");
}

Launch RunFloor()
{
    return Run({ORVEX_STARTUP_FLOOR, "Sample_Data"}, ORVEX_SAMPLE_DIR, "startup floor: ready");
}

Launch RunFloorWithCollection()
{
    return Run({ORVEX_STARTUP_FLOOR, "Sample_Data", "--collect"}, ORVEX_SAMPLE_DIR, "startup floor: ready");
}

Launch RunFloorWithoutInitializer()
{
    return Run({ORVEX_STARTUP_FLOOR, "Sample_Data", "--no-init"}, ORVEX_SAMPLE_DIR, "startup floor: ready");
}

double FloorAssemblies(const Launch& launch)
{
    return NumberAfter(launch.output, "assemblies in");
}

// One process an iteration; `figure` picks the iteration's time from the run.
template<class Start, class Figure>
void Measure(benchmark::State& state, Start start, Figure figure)
{
    for (auto _ : state)
    {
        const Launch launch = start();
        const double seconds = launch.secondsToMarker < 0.0 ? -1.0 : figure(launch);
        if (seconds < 0.0)
        {
            const size_t tail = launch.output.size() > 4000 ? launch.output.size() - 4000 : 0;
            std::fprintf(stderr, "%s\n", launch.output.substr(tail).c_str());
            state.SkipWithError("the process did not reach its mark");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

double ToMarker(const Launch& launch)
{
    return launch.secondsToMarker;
}

void BM_StartToFirstFrame(benchmark::State& state)
{
    Measure(state, RunSample, ToMarker);
}

void BM_StartToFirstFrameFloor(benchmark::State& state)
{
    Measure(state, RunFloor, ToMarker);
}

double ProcessorTime(const Launch& launch)
{
    return launch.processorSeconds;
}

void BM_StartToFirstFrameProcessorTime(benchmark::State& state)
{
    Measure(state, RunSample, ProcessorTime);
}

void BM_StartToFirstFrameProcessorTimeFloor(benchmark::State& state)
{
    Measure(state, RunFloor, ProcessorTime);
}

void BM_AssemblyReload(benchmark::State& state)
{
    Measure(state, RunSample, [](const Launch& launch) { return NumberAfter(launch.output, "- Completed reload, in"); });
}

void BM_AssemblyReloadFloor(benchmark::State& state)
{
    Measure(state, RunFloor, FloorAssemblies);
}

void BM_AssemblyReloadFullCollection(benchmark::State& state)
{
    Measure(state, RunFloorWithCollection, FloorAssemblies);
}

void BM_AssemblyReloadNoInitializer(benchmark::State& state)
{
    Measure(state, RunFloorWithoutInitializer, FloorAssemblies);
}
} // namespace

BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToFirstFrameFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToFirstFrameProcessorTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToFirstFrameProcessorTimeFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AssemblyReload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AssemblyReloadFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AssemblyReloadFullCollection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AssemblyReloadNoInitializer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
