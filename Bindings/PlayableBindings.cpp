// The internal calls of OrvexEngine.Experimental.Director's PlayableHandle,
// PlayableGraph and PlayableOutput (the core groups of the same names): each
// call checks its handles (Runtime/Animation/Director/PlayableValidity.h),
// raises the check's exception and returns at once when it fails, and
// otherwise forwards to the playable graph core. Handles travel by
// reference as {node, version}; a node that is not one of the pool's is
// never read. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/PlayableChecks.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayableValidity.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
using Bindings::CheckedGraph;
using Bindings::CheckedOutput;
using Bindings::CheckedPlayable;
using Bindings::PlayableCheckPassed;

// The playable when it passes its check and belongs to the graph.
Playable* PlayableOfGraph(const PlayableHandle* graph, const PlayableHandle* playable)
{
    // Starts as false, so a check that ends without writing it counts as not belonging.
    bool belongs = false;
    // Two outcomes give null: a failed check, for which PlayableCheckPassed raises the exception,
    // and a passed check that found the playable in another graph. Callers only see null and must
    // return without acting.
    if (!PlayableCheckPassed(CheckBelongsToGraph(*graph, *playable, belongs)) || !belongs)
        return nullptr;
    // Membership alone does not yield the pointer. CheckedPlayable turns the handle into the
    // playable after its own check.
    return CheckedPlayable(playable);
}

// --- PlayableHandle ---

bool HandleIsValid(PlayableHandle* handle)
{
    // Asks the pool directly instead of going through CheckedPlayable, because an invalid handle
    // is an ordinary answer here and must give false, not an exception.
    return GetDirectorManager().GetPlayableHandlePool().IsValidHandle(*handle);
}

// Defines one getter. EXPRESSION is pasted into the body and may use the local named playable, so
// that name is part of the macro's contract. FALLBACK is returned after a failed check, and both
// branches are converted to TYPE, which turns enums and unsigned counts into what the script
// expects.
#define ORVEX_PLAYABLE_QUERY(NAME, TYPE, FALLBACK, EXPRESSION)                                                         \
    TYPE NAME(PlayableHandle* handle)                                                                                  \
    {                                                                                                                  \
        Playable* playable = CheckedPlayable(handle);                                                                  \
        return playable != nullptr ? TYPE(EXPRESSION) : TYPE(FALLBACK);                                                \
    }
// Defines one setter. STATEMENT may use playable and value by those names. When the handle fails
// its check, the value is dropped and the exception of the check is all that happens.
#define ORVEX_PLAYABLE_SETTER(NAME, TYPE, STATEMENT)                                                                   \
    void NAME(PlayableHandle* handle, TYPE value)                                                                      \
    {                                                                                                                  \
        if (Playable* playable = CheckedPlayable(handle))                                                              \
            STATEMENT;                                                                                                 \
    }

// Each line below defines a complete function whose address is taken in kHandleFunctions. A new
// query or setter therefore also needs an entry in both handle tables, at the same position.
ORVEX_PLAYABLE_QUERY(CanChangeInputs, bool, false, playable->CanChangeInputs())
ORVEX_PLAYABLE_QUERY(CanSetWeights, bool, false, playable->CanSetWeights())
ORVEX_PLAYABLE_QUERY(CanDestroy, bool, false, playable->CanDestroy())
ORVEX_PLAYABLE_QUERY(GetPlayState, int32_t, 0, playable->GetPlayState())
ORVEX_PLAYABLE_SETTER(SetPlayState, int32_t, playable->SetPlayState(value))
ORVEX_PLAYABLE_QUERY(GetSpeed, double, 0.0, playable->GetSpeed())
ORVEX_PLAYABLE_SETTER(SetSpeed, double, playable->SetSpeed(value))
ORVEX_PLAYABLE_QUERY(GetTime, double, 0.0, playable->GetTime())
ORVEX_PLAYABLE_SETTER(SetTime, double, playable->SetTime(value))
ORVEX_PLAYABLE_QUERY(GetDuration, double, 0.0, playable->GetDuration())
ORVEX_PLAYABLE_SETTER(SetDuration, double, playable->SetDuration(value))
ORVEX_PLAYABLE_QUERY(GetDone, bool, false, playable->IsDone())
ORVEX_PLAYABLE_SETTER(SetDone, bool, playable->SetDone(value))
ORVEX_PLAYABLE_QUERY(GetInputCount, int32_t, 0, playable->GetInputCount())
ORVEX_PLAYABLE_QUERY(GetOutputCount, int32_t, 0, playable->GetOutputCount())
ORVEX_PLAYABLE_SETTER(SetInputCount, int32_t, playable->SetInputCount(value))
ORVEX_PLAYABLE_SETTER(SetOutputCount, int32_t, playable->SetOutputCount(value))

#undef ORVEX_PLAYABLE_QUERY
#undef ORVEX_PLAYABLE_SETTER

MonoObject* GetScriptInstance(PlayableHandle* handle)
{
    Playable* playable = CheckedPlayable(handle);
    // Null has two meanings here: the handle failed its check, with an exception raised, or the
    // playable holds no script object.
    return playable != nullptr ? static_cast<MonoObject*>(playable->GetScriptInstance()) : nullptr;
}

MonoObject* GetPlayableTypeOf(PlayableHandle* handle)
{
    Playable* playable = CheckedPlayable(handle);
    // The class may be missing even for a valid playable, so it is tested again before the type
    // object is looked up.
    void* scriptClass = playable != nullptr ? playable->GetScriptType() : nullptr;
    return scriptClass != nullptr ? Scripting::GetTypeObjectOfClass(static_cast<MonoClass*>(scriptClass)) : nullptr;
}

void SetScriptInstance(PlayableHandle* handle, MonoObject* instance)
{
    if (Playable* playable = CheckedPlayable(handle))
        playable->SetScriptInstance(instance);
}

// The out handle is set to null before the check, so the script receives a defined value on each
// path. The other calls with an out handle follow the same order, apart from GraphCreate.
void GetGraph(PlayableHandle* handle, PlayableHandle* graph)
{
    *graph = PlayableHandle::Null();
    Playable* playable = CheckedPlayable(handle);
    // A valid playable need not be attached to a graph; in that case the null handle stays.
    if (playable != nullptr && playable->GetGraph() != nullptr)
        *graph = playable->GetGraph()->GetHandle();
}

void GetInput(PlayableHandle* handle, int32_t index, PlayableHandle* out)
{
    *out = PlayableHandle::Null();
    Playable* playable = CheckedPlayable(handle);
    // The index goes to the playable unchanged. Whenever GetInput answers null, the script
    // receives the null handle and no exception is raised here.
    Playable* input = playable != nullptr ? playable->GetInput(index) : nullptr;
    if (input != nullptr)
        *out = input->GetHandle();
}

void GetOutput(PlayableHandle* handle, int32_t index, PlayableHandle* out)
{
    *out = PlayableHandle::Null();
    Playable* playable = CheckedPlayable(handle);
    // Works like GetInput, but on the output side of the playable.
    Playable* output = playable != nullptr ? playable->GetOutput(index) : nullptr;
    if (output != nullptr)
        *out = output->GetHandle();
}

void SetInputWeight(PlayableHandle* handle, int32_t index, float weight)
{
    Playable* playable = CheckedPlayable(handle);
    if (playable == nullptr)
        return;
    // A refused weight is logged and not raised, so the script carries on with the old weight.
    // Scripts can ask CanSetWeights beforehand to avoid the message.
    if (!playable->CanSetWeights())
    {
        ORVEX_ERROR("Cannot change weights on playables where canSetWeights is false.");
        return;
    }
    playable->SetInputWeight(index, weight);
}

float GetInputWeight(PlayableHandle* handle, int32_t index)
{
    Playable* playable = CheckedPlayable(handle);
    // The fallback is -1 and not 0, because 0 is an ordinary weight and could not be told from a
    // failed check.
    return playable != nullptr ? playable->GetInputWeight(index) : -1.0f;
}

// --- PlayableGraph ---

bool GraphIsValid(PlayableHandle* graph)
{
    // Graphs, playables and outputs share the PlayableHandle type, but each kind has a pool of its
    // own. The compiler cannot catch a handle of the wrong kind, so the choice of pool decides
    // what counts as valid.
    return GetDirectorManager().GetGraphHandlePool().IsValidHandle(*graph);
}

// There is no handle to check yet. The manager creates the graph and the script receives only its
// handle, which it later passes to GraphDestroy.
void GraphCreate(PlayableHandle* out)
{
    *out = GetDirectorManager().CreateGraph()->GetHandle();
}

void GraphDestroy(PlayableHandle* graph)
{
    // The pointer is only tested; the manager destroys the graph by its handle. A second destroy
    // with the same handle has to pass this check again before it reaches the manager.
    if (CheckedGraph(graph) != nullptr)
        GetDirectorManager().DestroyGraph(*graph);
}

bool GraphIsDone(PlayableHandle* graph)
{
    PlayableGraph* target = CheckedGraph(graph);
    // A failed check answers false, so a loop that waits for the graph to finish must not rely on
    // this value alone.
    return target != nullptr && target->InternalIsDone();
}

void GraphPlay(PlayableHandle* graph)
{
    if (PlayableGraph* target = CheckedGraph(graph))
        target->Play();
}

void GraphStop(PlayableHandle* graph)
{
    if (PlayableGraph* target = CheckedGraph(graph))
        target->Stop();
}

void GraphEvaluate(PlayableHandle* graph, float timeStep)
{
    // The script's float step is widened, as the graph evaluates in double.
    if (PlayableGraph* target = CheckedGraph(graph))
        target->Evaluate(double(timeStep));
}

int32_t GraphPlayableCount(PlayableHandle* graph)
{
    PlayableGraph* target = CheckedGraph(graph);
    // A failed check gives 0 here, the same number as an empty graph; only the raised exception
    // tells them apart.
    return target != nullptr ? int32_t(target->GetPlayableCount()) : 0;
}

int32_t GraphScriptOutputCount(PlayableHandle* graph)
{
    PlayableGraph* target = CheckedGraph(graph);
    // This count falls back to -1, unlike the playable counts, which fall back to 0. It covers
    // only outputs of the script type, not every output of the graph.
    return target != nullptr ? int32_t(target->GetOutputCountOfType(kScriptPlayableOutputType)) : -1;
}

bool GraphGetScriptOutput(PlayableHandle* graph, int32_t index, PlayableHandle* out)
{
    *out = PlayableHandle::Null();
    PlayableGraph* target = CheckedGraph(graph);
    // The index counts script outputs only, in the range that GraphScriptOutputCount reports. The
    // sign is tested before the cast, since -1 would otherwise become 4294967295.
    PlayableOutput* output =
        target != nullptr && index >= 0 ? target->GetOutputOfType(kScriptPlayableOutputType, uint32_t(index)) : nullptr;
    // Reached for a failed graph check, a negative index and an index for which the graph has no
    // output. In all three cases the script gets false and a null handle.
    if (output == nullptr)
        return false;
    *out = output->GetHandle();
    return true;
}

int32_t GraphRootPlayableCount(PlayableHandle* graph)
{
    PlayableGraph* target = CheckedGraph(graph);
    return target != nullptr ? int32_t(target->InternalRootPlayableCount()) : 0;
}

// The index comes before the graph, unlike in the other graph calls. The order is part of the
// managed signature and has to stay as it is.
void GraphGetRootPlayable(int32_t index, PlayableHandle* graph, PlayableHandle* out)
{
    *out = PlayableHandle::Null();
    PlayableGraph* target = CheckedGraph(graph);
    // A negative index leaves the null handle without raising; the test also keeps the cast to
    // unsigned from wrapping.
    if (target != nullptr && index >= 0)
        *out = target->InternalGetRootPlayable(uint32_t(index));
}

bool GraphCreatePlayable(PlayableHandle* graph, PlayableHandle* out)
{
    *out = PlayableHandle::Null();
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    // Allocated only after the graph has passed its check, so a failed call leaves nothing behind.
    // Nothing here frees the playable; from AddPlayable on it is removed through the graph, as in
    // DestroyWith.
    Playable* playable = ORVEX_NEW(Playable, kMemDirector);
    // The playable joins the graph before its handle is read and given to the script.
    target->AddPlayable(playable);
    *out = playable->GetHandle();
    return true;
}

MonoObject* GraphCreateScriptPlayable(PlayableHandle* graph, PlayableHandle* out, MonoObject* instance,
                                      MonoReflectionType* type)
{
    *out = PlayableHandle::Null();
    // At least one of the two is needed: a ready instance, or a type to make one from. The test
    // comes first, so a call with neither fails before the graph is checked or a playable is
    // allocated.
    if (type == nullptr && instance == nullptr)
    {
        Scripting::RaiseNullException();
        return nullptr;
    }
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return nullptr;
    // The playable is made and added before the script object exists, so the out handle is already
    // set when the instance is attached below.
    Playable* playable = ORVEX_NEW(Playable, kMemDirector);
    target->AddPlayable(playable);
    *out = playable->GetHandle();
    // A given instance wins, and the type is then not looked at.
    if (instance == nullptr)
    {
        // A new object of the type's class; its constructor is not run.
        MonoClass* klass =
            g_MonoFunctions.mono_class_from_mono_type(g_MonoFunctions.mono_reflection_type_get_type(type));
        // If no class comes from the type, the instance stays null. The playable remains in the
        // graph without a script object, and the call returns what it reads back from the
        // playable.
        instance =
            klass != nullptr ? g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), klass) : nullptr;
    }
    playable->SetScriptInstance(instance);
    // Read back from the playable, so the script gets the object the playable really holds.
    return static_cast<MonoObject*>(playable->GetScriptInstance());
}

bool GraphCreateScriptOutput(PlayableHandle* graph, MonoString* name, PlayableHandle* out)
{
    *out = PlayableHandle::Null();
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    // The managed string is converted only once the graph is known to be good. The native text
    // lives until the end of this function, long enough for the hash below.
    Bindings::StringArgument text(name);
    // The output is given the CRC-32 of its name, not the text, so two outputs with the same name
    // carry the same number.
    ScriptPlayableOutput* output =
        ORVEX_NEW(ScriptPlayableOutput, kMemDirector, ComputeCRC32OfString(text.Get().c_str()), target);
    // The output received its graph in the constructor, but it must also be added to the graph's
    // list here before its handle is handed out.
    target->AddOutput(output);
    *out = output->GetHandle();
    return true;
}

bool GraphConnect(PlayableHandle* graph, PlayableHandle* source, int32_t sourcePort, PlayableHandle* destination,
                  int32_t destinationPort)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    // Null is a legal source: from stays null when the source handle is not valid, and is passed
    // to Connect like that.
    Playable* from = nullptr;
    // The plain pool test comes first because PlayableOfGraph would treat an invalid source as an
    // error. Only a valid source is held to the rule that it must belong to this graph.
    if (GetDirectorManager().GetPlayableHandlePool().IsValidHandle(*source))
    {
        from = PlayableOfGraph(graph, source);
        // A valid source of another graph stops the call here, so it cannot slip through as a null
        // source.
        if (from == nullptr)
            return false;
    }
    // The destination has no such leniency: it must be valid and belong to the graph.
    Playable* to = PlayableOfGraph(graph, destination);
    if (to == nullptr)
        return false;
    // Only the destination is asked, because the connection changes its input side. As with
    // weights, a refusal is logged and answered with false.
    if (!to->CanChangeInputs())
    {
        ORVEX_ERROR("Cannot change inputs on playables where canChangeInputs is false.");
        return false;
    }
    // Connect takes both playables first and then both ports, while this function receives them in
    // pairs. The two ports are plain integers, so the compiler would not notice if they were
    // swapped.
    return target->Connect(from, to, sourcePort, destinationPort);
}

void GraphDisconnect(PlayableHandle* graph, PlayableHandle* playable, int32_t port)
{
    // The graph pointer is only tested, since the disconnect itself works on the playable.
    if (CheckedGraph(graph) == nullptr)
        return;
    Playable* target = PlayableOfGraph(graph, playable);
    if (target == nullptr)
        return;
    if (!target->CanChangeInputs())
    {
        ORVEX_ERROR("Cannot change inputs on playables where canChangeInputs is false.");
        return;
    }
    // The port is an input port of the given playable, so the playable named in this call is the
    // receiving end of the connection.
    target->DisconnectInput(port);
}

// Shared body of the two destroy calls below, so both keep the same checks and the same clean-up.
bool DestroyWith(PlayableHandle* graph, PlayableHandle* playable, bool subgraph)
{
    PlayableGraph* target = CheckedGraph(graph);
    // The playable must belong to this graph; its pointer is only tested, as the graph destroys by
    // handle.
    if (target == nullptr || PlayableOfGraph(graph, playable) == nullptr)
        return false;
    // With the flag set the call takes the subgraph of the playable, otherwise just the playable
    // itself.
    if (subgraph)
        target->DestroySubgraph(*playable);
    else
        target->DestroyPlayable(*playable);
    // Has to follow the destroy call, as it deletes the playables that are destroyed by then.
    // Pointers to them must not be used afterwards.
    target->DeleteDestroyedPlayables();
    return true;
}

bool GraphDestroyPlayable(PlayableHandle* graph, PlayableHandle* playable)
{
    return DestroyWith(graph, playable, false);
}

bool GraphDestroySubgraph(PlayableHandle* graph, PlayableHandle* playable)
{
    return DestroyWith(graph, playable, true);
}

// --- PlayableOutput ---

bool OutputIsValid(PlayableHandle* output)
{
    // Uses the output pool; a playable or graph handle has to be asked through its own call.
    return GetDirectorManager().GetOutputHandlePool().IsValidHandle(*output);
}

void OutputGetSource(PlayableHandle* output, PlayableHandle* out)
{
    *out = PlayableHandle::Null();
    PlayableOutput* target = CheckedOutput(output);
    // Null for a failed check and for an output without a source; the script sees the null handle
    // in both cases.
    Playable* source = target != nullptr ? target->GetSourcePlayable() : nullptr;
    if (source != nullptr)
        *out = source->GetHandle();
}

bool OutputSetSource(PlayableHandle* output, PlayableHandle* source)
{
    PlayableOutput* target = CheckedOutput(output);
    // The true argument lets a null handle pass the check, which the line below relies on: a null
    // source is how a script takes the source away.
    if (target == nullptr || !PlayableCheckPassed(CheckPlayableHandle(*source, true)))
        return false;
    // The null test must come before Get, as a null handle has no playable to give. For any other
    // handle the check above has already vouched for the node.
    return target->SetSourcePlayable(source->IsNull() ? nullptr : source->Get<Playable>());
}

int32_t OutputGetSourceInputPort(PlayableHandle* output)
{
    PlayableOutput* target = CheckedOutput(output);
    // The port is -1 after a failed check.
    return target != nullptr ? target->m_SourceInputPort : -1;
}

// Port and weight are plain members of the output, so these setters only store the value as given;
// no other work is started by the change.
void OutputSetSourceInputPort(PlayableHandle* output, int32_t port)
{
    if (PlayableOutput* target = CheckedOutput(output))
        target->m_SourceInputPort = port;
}

float OutputGetWeight(PlayableHandle* output)
{
    PlayableOutput* target = CheckedOutput(output);
    // The fallback is 0, unlike the -1 of GetInputWeight, so a failed check looks like a silent
    // output apart from its exception.
    return target != nullptr ? target->m_Weight : 0.0f;
}

void OutputSetWeight(PlayableHandle* output, float weight)
{
    if (PlayableOutput* target = CheckedOutput(output))
        target->m_Weight = weight;
}

MonoObject* OutputGetUserData(PlayableHandle* output)
{
    PlayableOutput* target = CheckedOutput(output);
    return target != nullptr ? static_cast<MonoObject*>(target->GetInternalUserData()) : nullptr;
}

void OutputSetUserData(PlayableHandle* output, MonoObject* data)
{
    // A null object is passed on as well, so a script can use it to replace data set earlier.
    if (PlayableOutput* target = CheckedOutput(output))
        target->SetInternalUserData(data);
}

// The reference object is kept as its native object's instance id and read
// back through it (loading the object when needed).
MonoObject* OutputGetReferenceObject(PlayableHandle* output)
{
    // The stored id is a number and not a reference, so the output does not keep the script object
    // alive.
    PlayableOutput* target = CheckedOutput(output);
    return target != nullptr ? Scripting::ScriptingWrapperForInstanceID(target->m_ReferenceObject) : nullptr;
}

void OutputSetReferenceObject(PlayableHandle* output, MonoObject* object)
{
    // Null is stored as id 0, so the getter is then asked to look up id 0.
    if (PlayableOutput* target = CheckedOutput(output))
        target->m_ReferenceObject = object != nullptr ? Scripting::GetInstanceIDFromWrapper(object) : 0;
}

// Adjacent string literals are joined by the compiler, so both arguments must be literals.
// PlayableGraph and InternalPlay give
// "OrvexEngine.Experimental.Director.PlayableGraph::InternalPlay".
#define ORVEX_DIRECTOR(CLASS, NAME) "OrvexEngine.Experimental.Director." CLASS "::" NAME

// Names and functions are paired by position alone: entry 0 here goes with entry 0 of
// kHandleFunctions, and so on. Insert or move entries in both tables together, and keep the
// closing null last.
const char* const kHandleNames[] = {
    ORVEX_DIRECTOR("PlayableHandle", "IsValidInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetScriptInstance"),
    ORVEX_DIRECTOR("PlayableHandle", "SetScriptInstance"),
    ORVEX_DIRECTOR("PlayableHandle", "GetPlayableTypeOf"),
    ORVEX_DIRECTOR("PlayableHandle", "CanChangeInputsInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "CanSetWeightsInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "CanDestroyInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetPlayStateInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "SetPlayStateInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetSpeedInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "SetSpeedInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetTimeInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "SetTimeInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetDurationInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "SetDurationInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "InternalGetDone"),
    ORVEX_DIRECTOR("PlayableHandle", "InternalSetDone"),
    ORVEX_DIRECTOR("PlayableHandle", "GetInputCountInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetOutputCountInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "SetInputCountInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "SetOutputCountInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetGraphInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetInputInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetOutputInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "SetInputWeightFromIndexInternal"),
    ORVEX_DIRECTOR("PlayableHandle", "GetInputWeightFromIndexInternal"),
    nullptr,
};
// Most rows hold two entries, read from left to right before going down. The function types are
// erased by the casts, so a signature that differs from the managed method goes unnoticed at
// compile time.
const void* const kHandleFunctions[] = {
    reinterpret_cast<const void*>(&HandleIsValid),     reinterpret_cast<const void*>(&GetScriptInstance),
    reinterpret_cast<const void*>(&SetScriptInstance), reinterpret_cast<const void*>(&GetPlayableTypeOf),
    reinterpret_cast<const void*>(&CanChangeInputs),
    reinterpret_cast<const void*>(&CanSetWeights),     reinterpret_cast<const void*>(&CanDestroy),
    reinterpret_cast<const void*>(&GetPlayState),      reinterpret_cast<const void*>(&SetPlayState),
    reinterpret_cast<const void*>(&GetSpeed),          reinterpret_cast<const void*>(&SetSpeed),
    reinterpret_cast<const void*>(&GetTime),           reinterpret_cast<const void*>(&SetTime),
    reinterpret_cast<const void*>(&GetDuration),       reinterpret_cast<const void*>(&SetDuration),
    reinterpret_cast<const void*>(&GetDone),           reinterpret_cast<const void*>(&SetDone),
    reinterpret_cast<const void*>(&GetInputCount),     reinterpret_cast<const void*>(&GetOutputCount),
    reinterpret_cast<const void*>(&SetInputCount),     reinterpret_cast<const void*>(&SetOutputCount),
    reinterpret_cast<const void*>(&GetGraph),          reinterpret_cast<const void*>(&GetInput),
    reinterpret_cast<const void*>(&GetOutput),         reinterpret_cast<const void*>(&SetInputWeight),
    reinterpret_cast<const void*>(&GetInputWeight),    nullptr,
};
// Both arrays hold pointers of one size, so equal byte sizes mean equal lengths. This catches a
// forgotten entry, but not two entries in the wrong order.
static_assert(sizeof(kHandleNames) == sizeof(kHandleFunctions), "one function per name");

// The spelling follows the managed methods, including the lower-case start of
// internalScriptOutputCount and the prefix that only some names carry. Making them uniform would
// break the lookup.
const char* const kGraphNames[] = {
    ORVEX_DIRECTOR("PlayableGraph", "IsValidInternal"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalCreate"),
    ORVEX_DIRECTOR("PlayableGraph", "DestroyInternal"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalIsDone"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalPlay"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalStop"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalEvaluate"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalPlayableCount"),
    ORVEX_DIRECTOR("PlayableGraph", "internalScriptOutputCount"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalGetScriptOutput"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalRootPlayableCount"),
    ORVEX_DIRECTOR("PlayableGraph", "INTERNAL_CALL_InternalGetRootPlayable"),
    ORVEX_DIRECTOR("PlayableGraph", "INTERNAL_CALL_InternalCreatePlayable"),
    ORVEX_DIRECTOR("PlayableGraph", "INTERNAL_CALL_InternalCreateScriptPlayable"),
    ORVEX_DIRECTOR("PlayableGraph", "InternalCreateScriptOutput"),
    ORVEX_DIRECTOR("PlayableGraph", "INTERNAL_CALL_ConnectInternal"),
    ORVEX_DIRECTOR("PlayableGraph", "INTERNAL_CALL_DisconnectInternal"),
    ORVEX_DIRECTOR("PlayableGraph", "INTERNAL_CALL_InternalDestroyPlayable"),
    ORVEX_DIRECTOR("PlayableGraph", "INTERNAL_CALL_InternalDestroySubgraph"),
    nullptr,
};
// Same order as kGraphNames, entry by entry.
const void* const kGraphFunctions[] = {
    reinterpret_cast<const void*>(&GraphIsValid),
    reinterpret_cast<const void*>(&GraphCreate),
    reinterpret_cast<const void*>(&GraphDestroy),
    reinterpret_cast<const void*>(&GraphIsDone),
    reinterpret_cast<const void*>(&GraphPlay),
    reinterpret_cast<const void*>(&GraphStop),
    reinterpret_cast<const void*>(&GraphEvaluate),
    reinterpret_cast<const void*>(&GraphPlayableCount),
    reinterpret_cast<const void*>(&GraphScriptOutputCount),
    reinterpret_cast<const void*>(&GraphGetScriptOutput),
    reinterpret_cast<const void*>(&GraphRootPlayableCount),
    reinterpret_cast<const void*>(&GraphGetRootPlayable),
    reinterpret_cast<const void*>(&GraphCreatePlayable),
    reinterpret_cast<const void*>(&GraphCreateScriptPlayable),
    reinterpret_cast<const void*>(&GraphCreateScriptOutput),
    reinterpret_cast<const void*>(&GraphConnect),
    reinterpret_cast<const void*>(&GraphDisconnect),
    reinterpret_cast<const void*>(&GraphDestroyPlayable),
    reinterpret_cast<const void*>(&GraphDestroySubgraph),
    nullptr,
};
static_assert(sizeof(kGraphNames) == sizeof(kGraphFunctions), "one function per name");

const char* const kOutputNames[] = {
    ORVEX_DIRECTOR("PlayableOutput", "IsValidInternal"),
    ORVEX_DIRECTOR("PlayableOutput", "INTERNAL_CALL_InternalGetSourcePlayable"),
    ORVEX_DIRECTOR("PlayableOutput", "INTERNAL_CALL_InternalSetSourcePlayable"),
    ORVEX_DIRECTOR("PlayableOutput", "InternalGetSourceInputPort"),
    ORVEX_DIRECTOR("PlayableOutput", "InternalSetSourceInputPort"),
    ORVEX_DIRECTOR("PlayableOutput", "InternalGetWeight"),
    ORVEX_DIRECTOR("PlayableOutput", "InternalSetWeight"),
    ORVEX_DIRECTOR("PlayableOutput", "GetInternalUserData"),
    ORVEX_DIRECTOR("PlayableOutput", "SetInternalUserData"),
    ORVEX_DIRECTOR("PlayableOutput", "GetInternalReferenceObject"),
    ORVEX_DIRECTOR("PlayableOutput", "SetInternalReferenceObject"),
    nullptr,
};
// Same order as kOutputNames. Getters and setters alternate from the source entries on, so a slip
// by one would pair a getter with a setter's name.
const void* const kOutputFunctions[] = {
    reinterpret_cast<const void*>(&OutputIsValid),
    reinterpret_cast<const void*>(&OutputGetSource),
    reinterpret_cast<const void*>(&OutputSetSource),
    reinterpret_cast<const void*>(&OutputGetSourceInputPort),
    reinterpret_cast<const void*>(&OutputSetSourceInputPort),
    reinterpret_cast<const void*>(&OutputGetWeight),
    reinterpret_cast<const void*>(&OutputSetWeight),
    reinterpret_cast<const void*>(&OutputGetUserData),
    reinterpret_cast<const void*>(&OutputSetUserData),
    reinterpret_cast<const void*>(&OutputGetReferenceObject),
    reinterpret_cast<const void*>(&OutputSetReferenceObject),
    nullptr,
};
static_assert(sizeof(kOutputNames) == sizeof(kOutputFunctions), "one function per name");

#undef ORVEX_DIRECTOR

// The table record is a temporary, but the arrays it points to have static storage and outlive the
// call.
void RegisterPlayableHandleBindings()
{
    RegisterInternalCallTable(InternalCallTable{kHandleNames, kHandleFunctions});
}

void RegisterPlayableGraphBindings()
{
    RegisterInternalCallTable(InternalCallTable{kGraphNames, kGraphFunctions});
}

void RegisterPlayableOutputBindings()
{
    RegisterInternalCallTable(InternalCallTable{kOutputNames, kOutputFunctions});
}

// The three objects are built during static initialisation, and each hands over its group, its
// register function and a label. They are the only users of the register functions, so removing
// one would leave that group unregistered.
const CoreInternalCallRegistration s_PlayableHandle(kCallsPlayableHandle, RegisterPlayableHandleBindings,
                                                    "Experimental.Director.PlayableHandle");
const CoreInternalCallRegistration s_PlayableGraph(kCallsPlayableGraph, RegisterPlayableGraphBindings,
                                                   "Experimental.Director.PlayableGraph");
const CoreInternalCallRegistration s_PlayableOutput(kCallsPlayableOutput, RegisterPlayableOutputBindings,
                                                    "Experimental.Director.PlayableOutput");
} // namespace
