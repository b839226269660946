// The floor of the player's start-up: the least a player must do before a
// script runs. Started in the sample's folder like the player, it opens the
// system's scripting runtime, makes its root domain, reads every file of the
// data folder into memory, opens the two assemblies of "Managed" from their
// bytes (copied, as the player opens them), loads them and calls the static
// method the player calls once the engine assembly is in
// (OrvexEngine.ClassLibraryInitializer.Init). Then it prints
//   "startup floor: ready, <n> data bytes, assemblies in <s> seconds"
// (the time from reading the engine assembly to the game assembly loaded)
// and exits. No engine code: the runtime's own entry points, bound with
// dlsym. With --collect it also runs the full collection that the player's
// reload runs between the engine assembly and the game's, with --no-init it
// leaves the static call out (what each of the two costs).
//
//   startup_floor <data folder> [--collect | --no-init]

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Runtime
{
    void (*set_assemblies_path)(const char*);
    void (*config_parse)(const char*);
    void* (*jit_init_version)(const char*, const char*);
    void* (*image_open_from_data_with_name)(char*, uint32_t, int, int*, int, const char*);
    void* (*assembly_load_from_full)(void*, const char*, int*, int);
    void (*image_close)(void*);
    void* (*assembly_get_image)(void*);
    void* (*class_from_name)(void*, const char*, const char*);
    void* (*class_get_method_from_name)(void*, const char*, int);
    void* (*runtime_invoke)(void*, void*, void**, void**);
    void (*gc_collect)(int);
    int (*gc_max_generation)();
};

template<class Function>
bool Bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr)
        std::fprintf(stderr, "startup floor: no %s\n", name);
    return function != nullptr;
}

bool BindRuntime(void* library, Runtime& r)
{
    return Bind(library, "mono_set_assemblies_path", r.set_assemblies_path) &&
           Bind(library, "mono_config_parse", r.config_parse) &&
           Bind(library, "mono_jit_init_version", r.jit_init_version) &&
           Bind(library, "mono_image_open_from_data_with_name", r.image_open_from_data_with_name) &&
           Bind(library, "mono_assembly_load_from_full", r.assembly_load_from_full) &&
           Bind(library, "mono_image_close", r.image_close) &&
           Bind(library, "mono_assembly_get_image", r.assembly_get_image) &&
           Bind(library, "mono_class_from_name", r.class_from_name) &&
           Bind(library, "mono_class_get_method_from_name", r.class_get_method_from_name) &&
           Bind(library, "mono_runtime_invoke", r.runtime_invoke) && Bind(library, "mono_gc_collect", r.gc_collect) &&
           Bind(library, "mono_gc_max_generation", r.gc_max_generation);
}

bool ReadWhole(const std::string& path, std::vector<char>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    struct stat info;
    const bool sized = fstat(fileno(file), &info) == 0;
    bytes.resize(sized ? size_t(info.st_size) : 0);
    const bool read = sized && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return read;
}

// Every regular file under `folder` read once; the byte count.
size_t ReadFolder(const std::string& folder)
{
    size_t total = 0;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return 0;
    std::vector<char> bytes;
    while (dirent* entry = readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            total += ReadFolder(path);
        else if (S_ISREG(info.st_mode) && ReadWhole(path, bytes))
            total += bytes.size();
    }
    closedir(directory);
    return total;
}

void* LoadAssembly(const Runtime& r, const std::string& path)
{
    std::vector<char> bytes;
    if (!ReadWhole(path, bytes))
        return nullptr;
    int status = 0;
    void* image = r.image_open_from_data_with_name(bytes.data(), uint32_t(bytes.size()), 1, &status, 0, path.c_str());
    if (image == nullptr || status != 0)
        return nullptr;
    void* assembly = r.assembly_load_from_full(image, path.c_str(), &status, 0);
    r.image_close(image);
    return assembly;
}
} // namespace

int main(int argc, char** argv)
{
    const bool collect = argc == 3 && std::strcmp(argv[2], "--collect") == 0;
    const bool noInit = argc == 3 && std::strcmp(argv[2], "--no-init") == 0;
    if (argc != 2 && !collect && !noInit)
    {
        std::fprintf(stderr, "usage: startup_floor <data folder> [--collect | --no-init]\n");
        return 2;
    }
    char absolute[4096];
    if (realpath(argv[1], absolute) == nullptr)
    {
        std::fprintf(stderr, "startup floor: no data folder %s\n", argv[1]);
        return 1;
    }
    const std::string data = absolute;
    const std::string managed = data + "/Managed";
    void* library = dlopen("libmonoboehm-2.0.so.1", RTLD_LAZY);
    Runtime r;
    if (library == nullptr || !BindRuntime(library, r))
    {
        std::fprintf(stderr, "startup floor: no scripting runtime\n");
        return 1;
    }
    // As the player sets it: the collector's default suspension aborts a
    // collection called from the main thread.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    r.set_assemblies_path((managed + ":/usr/lib/mono/4.5").c_str());
    r.config_parse(nullptr);
    if (r.jit_init_version("Floor Root Domain", "v4.0.30319") == nullptr)
    {
        std::fprintf(stderr, "startup floor: no root domain\n");
        return 1;
    }
    const size_t bytes = ReadFolder(data);

    const auto start = std::chrono::steady_clock::now();
    void* engine = LoadAssembly(r, managed + "/OrvexEngine.dll");
    void* initializer = engine != nullptr ? r.class_from_name(r.assembly_get_image(engine), "OrvexEngine",
                                                              "ClassLibraryInitializer")
                                          : nullptr;
    void* init = initializer != nullptr ? r.class_get_method_from_name(initializer, "Init", 0) : nullptr;
    if (init == nullptr)
    {
        std::fprintf(stderr, "startup floor: the engine assembly did not load\n");
        return 1;
    }
    void* exception = nullptr;
    if (!noInit)
        r.runtime_invoke(init, nullptr, nullptr, &exception);
    if (collect)
        r.gc_collect(r.gc_max_generation());
    if (LoadAssembly(r, managed + "/Assembly-CSharp.dll") == nullptr)
    {
        std::fprintf(stderr, "startup floor: the game assembly did not load\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("startup floor: ready, %zu data bytes, assemblies in %.6f seconds\n", bytes, seconds);
    std::fflush(stdout);
    // The runtime's own shut-down is not part of a start-up.
    _exit(exception == nullptr ? 0 : 1);
}
