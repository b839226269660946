// Starts the system's scripting runtime, opens the engine assembly named on
// the command line (a build without the playable classes), and prints the
// animation class cache field by field ("name set" or "name null"), then
// clears and rebuilds the scripting class caches as an assembly reload does
// and prints the rebuilt record without asking for it again. The errors of
// the missing classes go to the log; scripting_classes_check.py reads both.

#include <cstdio>

#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
void Print(const char* stage, const AnimationScriptingClasses* classes)
{
    const char* const kNames[] = {"animationEvent",
                                  "animationState",
                                  "animator",
                                  "animatorClipInfo",
                                  "animatorControllerParameter",
                                  "animatorStateInfo",
                                  "animatorTransitionInfo",
                                  "animationClipPlayable",
                                  "animationLayerMixerPlayable",
                                  "animationMixerPlayable",
                                  "animationOffsetPlayable",
                                  "animationPlayable",
                                  "animatorControllerPlayable",
                                  "humanBone",
                                  "sharedBetweenAnimatorsAttribute",
                                  "skeletonBone",
                                  "stateMachineBehaviour"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) * sizeof(MonoClass*) == sizeof(AnimationScriptingClasses),
                  "one name per field");
    MonoClass* const* fields = reinterpret_cast<MonoClass* const*>(classes);
    for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i)
        std::printf("%s %s %s\n", stage, kNames[i], classes == nullptr ? "absent" : fields[i] ? "set" : "null");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <OrvexEngine.dll>\n", argv[0]);
        return 2;
    }
    SetMainThreadId(CurrentThreadId());
    dynamic_array<CoreString> folders;
    folders.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(folders, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
        return 1;
    if (g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), argv[1]) == nullptr)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    Print("first", &GetAnimationScriptingClasses());
    CommonScriptingClasses common;
    ClearScriptingClassCaches(common);
    Print("cleared", FindAnimationScriptingClasses());
    RebuildScriptingClassCaches(common);
    Print("rebuilt", FindAnimationScriptingClasses());
    return 0;
}
