// orvex-build-data: writes a game's data folder from a description.
//
//   orvex-build-data [--type-trees] [--no-splash] [--player <player>] <description.json> <output folder>
//       reads the description (SceneDescription.h), compiles its scripts with
//       mcs against the engine assembly into Managed/Assembly-CSharp.dll,
//       builds every object (GameBuilder.h) and writes
//       <output folder>/<name>_Data with the player beside it as
//       <output folder>/<name> (and the runtime extension library it loads).
//       The folder is made under a temporary name in the output folder and
//       renamed at the end, replacing an older one: a description with a
//       problem leaves nothing behind. A problem gives one line
//       "<description>: <JSON path>: <message>" (mcs's own lines follow a
//       script that does not compile) and exit status 2; a failure to write
//       exit status 1. With --no-splash the game starts on its first scene,
//       without the splash screen (the checks that only wait through it).
//
//   orvex-build-data --fields <class>
//       prints the fields of an engine class as a description's "fields"
//       name them (FieldOverlay.h's DescribeFields), one a line, a
//       compound's fields indented below it; an unknown or abstract class
//       gives exit status 2.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tools/scene-builder/FieldOverlay.h"
#include "tools/scene-builder/GameBuilder.h"

#if defined(ORVEX_SANITIZER_ADDRESS)
// The tool starts the scripting runtime, as the player does, and never shuts
// it down (it cannot start again): what the runtime holds at exit is not a
// leak of the tool's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0.so.1\n";
}
#endif

namespace
{
namespace fs = std::filesystem;
const char kTool[] = "orvex-build-data";

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// mcs's output lines on failure.
bool CompileScripts(const std::vector<std::string>& sources, const std::string& managed, std::string& output)
{
    std::string command = Quote(ORVEX_MCS) + " -nologo -target:library -r:" + Quote(managed + "/OrvexEngine.dll") +
                          " -out:" + Quote(managed + "/Assembly-CSharp.dll");
    for (const std::string& source : sources)
        command += " " + Quote(source);
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        output = "mcs could not be started";
        return false;
    }
    char chunk[4096];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, count);
    const int status = pclose(pipe);
    return status == 0;
}

struct Arguments
{
    bool typeTrees = false;
    bool splashScreen = true;
    std::string player = ORVEX_PLAYER_PATH;
    std::string description;
    std::string output;
};

int Problem(const std::string& file, const DescriptionError& error)
{
    // The whole document has no path of its own.
    if (error.path.empty())
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.message.c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", file.c_str(), error.path.c_str(), error.message.c_str());
    return 2;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::error_code failure;
    fs::remove(to, failure);
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, failure);
}

int Build(const Arguments& arguments, const std::string& staging)
{
    std::ifstream in(arguments.description, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot read the description %s\n", kTool, arguments.description.c_str());
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameDescription description;
    DescriptionError error;
    if (!ReadGameDescription(text.data(), text.size(), description, error))
        return Problem(arguments.description, error);
    GameBuildOptions options;
    options.descriptionFolder = fs::path(arguments.description).parent_path().string();
    options.splashScreen = arguments.splashScreen;

    std::vector<std::string> sources;
    for (size_t i = 0; i < description.scripts.size(); ++i)
    {
        sources.push_back(options.descriptionFolder.empty() || description.scripts[i][0] == '/'
                              ? description.scripts[i]
                              : options.descriptionFolder + "/" + description.scripts[i]);
        struct stat info;
        if (stat(sources.back().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return Problem(arguments.description,
                           {"scripts[" + std::to_string(i) + "]", "no script file " + sources.back()});
    }
    std::vector<std::string> plugins;
    for (size_t i = 0; i < description.plugins.size(); ++i)
    {
        plugins.push_back(options.descriptionFolder.empty() || description.plugins[i][0] == '/'
                              ? description.plugins[i]
                              : options.descriptionFolder + "/" + description.plugins[i]);
        struct stat info;
        if (stat(plugins.back().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return Problem(arguments.description,
                           {"plugins[" + std::to_string(i) + "]", "no plug-in file " + plugins.back()});
    }
    const std::string data = staging + "/data";
    const std::string managed = data + "/Managed";
    if (!plugins.empty())
        fs::create_directories(data + "/Plugins");
    for (const std::string& plugin : plugins)
    {
        if (!CopyFile(plugin, data + "/Plugins/" + fs::path(plugin).filename().string()))
        {
            std::fprintf(stderr, "%s: cannot copy the plug-in %s\n", kTool, plugin.c_str());
            return 1;
        }
    }
    // The player loads the engine assembly whether the game has scripts or not.
    fs::create_directories(managed);
    if (!CopyFile(ORVEX_ENGINE_ASSEMBLY, managed + "/OrvexEngine.dll"))
    {
        std::fprintf(stderr, "%s: cannot copy the engine assembly %s\n", kTool, ORVEX_ENGINE_ASSEMBLY);
        return 1;
    }
    if (!sources.empty())
    {
        std::string output;
        if (!CompileScripts(sources, managed, output))
        {
            Problem(arguments.description, {"scripts", "the scripts do not compile:"});
            std::fputs(output.c_str(), stderr);
            return 2;
        }
        if (!StartScripting(AbsoluteFolder(data), kTool))
            return 1;
    }

    DataStore store;
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    int result = 0;
    {
        DataFolderContents contents(store);
        BuiltGame built;
        if (!BuildGame(description, options, contents, built, error))
            result = Problem(arguments.description, error);
        else if (!contents.Write(data, arguments.typeTrees))
            result = 1;
    }
    SetPersistentObjectStore(previous);
    if (result != 0)
        return result;

    // The player beside its data, under the game's name.
    const std::string player = staging + "/player";
    if (!CopyFile(arguments.player, player) ||
        !CopyFile((fs::path(arguments.player).parent_path() / "libOrvexMonoExt.so").string(),
                  staging + "/libOrvexMonoExt.so"))
    {
        std::fprintf(stderr, "%s: cannot copy the player %s and its extension library\n", kTool,
                     arguments.player.c_str());
        return 1;
    }
    // The new folder takes the place of an older one at the end.
    std::error_code failure;
    const fs::path output(arguments.output);
    const fs::path final = output / (description.name + "_Data");
    const fs::path old = staging + "/old";
    if (fs::exists(final))
        fs::rename(final, old, failure);
    if (!failure)
        fs::rename(data, final, failure);
    if (!failure)
        fs::rename(player, output / description.name, failure);
    if (!failure)
        fs::rename(staging + "/libOrvexMonoExt.so", output / "libOrvexMonoExt.so", failure);
    if (failure)
    {
        std::fprintf(stderr, "%s: cannot put the data folder into %s: %s\n", kTool, arguments.output.c_str(),
                     failure.message().c_str());
        return 1;
    }
    std::printf("%s: wrote %s (%zu scene%s) and the player %s\n", kTool, final.string().c_str(),
                description.scenes.size(), description.scenes.size() == 1 ? "" : "s",
                (output / description.name).string().c_str());
    return 0;
}

// The field list of `--fields`.
int PrintFields(const char* className)
{
    const RuntimeTypeRecord* type = GetTypeRegistry().FindTypeByName(className);
    if (type == nullptr || type->isAbstract)
    {
        std::fprintf(stderr, "%s: no class \"%s\" this build can make\n", kTool, className);
        return 2;
    }
    Object* object = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    object->Reset();
    std::printf("%s: the fields of a description's \"fields\" (a behaviour adds its script's)\n", className);
    for (const std::string& line : DescribeFields(*object, 3))
        std::printf("  %s\n", line.c_str());
    DestroyAndFreeObject(object);
    return 0;
}

int Fields(const char* className)
{
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    int result = 1;
    if (InitializeObjectModel())
    {
        const bool ownNames = !HasShaderPropertyNameMap();
        if (ownNames)
            FastPropertyName::StaticInitialize();
        result = PrintFields(className);
        if (ownNames)
            FastPropertyName::StaticDestroy();
        if (CleanupObjectModel() != 0 && result == 0)
            result = 1;
    }
    CleanupAsyncReadManager();
    DestroyFileSystem();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--fields") == 0)
        return Fields(argv[2]);
    Arguments arguments;
    bool usable = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--type-trees") == 0)
            arguments.typeTrees = true;
        else if (std::strcmp(argv[i], "--no-splash") == 0)
            arguments.splashScreen = false;
        else if (std::strcmp(argv[i], "--player") == 0 && i + 1 < argc)
            arguments.player = argv[++i];
        else if (arguments.description.empty() && argv[i][0] != '\0')
            arguments.description = argv[i];
        else if (arguments.output.empty() && argv[i][0] != '\0')
            arguments.output = argv[i];
        else
            usable = false;
    }
    if (!usable || arguments.output.empty())
    {
        std::fprintf(stderr,
                     "usage: %s [--type-trees] [--no-splash] [--player <player>] <description.json> <output folder>\n"
                     "       %s --fields <class>\n",
                     kTool, kTool);
        return 2;
    }
    std::error_code failure;
    const bool made = fs::create_directories(arguments.output, failure);
    const std::string output = AbsoluteFolder(arguments.output);
    if (output.empty() || output == "/" || output == AbsoluteFolder(ORVEX_SOURCE_DIR))
    {
        std::fprintf(stderr, "%s: refusing to write into %s\n", kTool, arguments.output.c_str());
        return 2;
    }
    arguments.output = output;
    const std::string staging = output + "/.orvex-build-data." + std::to_string(getpid());
    fs::remove_all(staging, failure);
    fs::create_directories(staging, failure);

    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    int result = 1;
    if (InitializeObjectModel())
    {
        // Stored property names are interned while objects are made and written.
        const bool ownNames = !HasShaderPropertyNameMap();
        if (ownNames)
            FastPropertyName::StaticInitialize();
        // The lit shader's variants are stored under their keywords' names.
        ShaderKeywordMap::StaticInitialize();
        result = Build(arguments, staging);
        ShaderKeywordMap::StaticDestroy();
        if (ownNames)
            FastPropertyName::StaticDestroy();
        if (CleanupObjectModel() != 0 && result == 0)
            result = 1;
    }
    CleanupAsyncReadManager();
    DestroyFileSystem();
    fs::remove_all(staging, failure);
    // Nothing is left of a failed build, not even the output folder it made.
    if (result != 0 && made)
        fs::remove(output, failure);
    return result;
}
