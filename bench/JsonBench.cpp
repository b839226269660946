// JSON text of an object shaped like a script's fields (scalars, a string,
// nested vectors, an array of numbers, an array of small records): the
// engine's JSON streams (JsonSerialization::ToJson / FromJsonOverwrite)
// beside RapidJSON's Document API building, rendering, parsing and reading
// the same document. The peer reads members by name, as a reader that
// matches fields does.

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"

namespace
{
// Times writing and reading one sample object through the engine's JSON streams and through
// RapidJSON. MakeScriptLike starts the core and fills the sample, and the write cases render it
// afresh on each pass. Both read cases take their input from SourceText, which the engine renders
// once, so the two readers parse identical bytes. The engine finds the fields through the Transfer
// templates, while the peer functions spell out the same names by hand, so the two lists have to
// stay in step.
void StartCoreOnce()
{
    // A function-local static runs its initialiser on the first call only, so InitializeCore runs
    // once however many cases build a sample.
    static const bool started = []
    {
        InitializeCore();
        return true;
    }();
    (void)started;
}

// Transfer is a template, so the same field list serves whichever stream type is passed in.
// PeerVec3 and PeerReadVec3 repeat the three names.
struct Vec3
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Vec3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct Waypoint
{
    // MakeScriptLike brace-initialises waypoints by position, so reordering these members would
    // change or break that initialisation.
    Vec3 position;
    float wait = 0;
    int32_t flags = 0;
    static const char* GetTypeString() { return "Waypoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(wait, "wait");
        transfer.Transfer(flags, "flags");
    }
};

// A field added here also needs a line in Transfer, PeerWrite and PeerReadObject. Otherwise the
// two sides stop handling the same document and their times no longer compare.
struct ScriptLike
{
    int32_t health = 0;
    int32_t level = 0;
    float speed = 0;
    float jumpHeight = 0;
    double score = 0;
    int64_t seed = 0;
    bool grounded = false;
    bool visible = false;
    CoreString displayName;
    Vec3 spawn;
    Vec3 velocity;
    dynamic_array<float> weights{kMemDefault};
    dynamic_array<Waypoint> path{kMemDefault};

    static const char* GetTypeString() { return "ScriptLike"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(health, "health");
        transfer.Transfer(level, "level");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(jumpHeight, "jumpHeight");
        transfer.Transfer(score, "score");
        transfer.Transfer(seed, "seed");
        transfer.Transfer(grounded, "grounded");
        transfer.Transfer(visible, "visible");
        transfer.Transfer(displayName, "displayName");
        transfer.Transfer(spawn, "spawn");
        transfer.Transfer(velocity, "velocity");
        transfer.Transfer(weights, "weights");
        transfer.Transfer(path, "path");
    }
};

ScriptLike MakeScriptLike()
{
    // This comes before the sample is declared, so the core is up when its string and arrays are
    // constructed.
    StartCoreOnce();
    ScriptLike value;
    value.health = 97;
    value.level = 12;
    // The fractional values in this sample are exact in binary, so the peer's widening from float
    // to double adds no stray digits to its text.
    value.speed = 5.25f;
    value.jumpHeight = 1.5f;
    value.score = 123456.75;
    // This is too large for 32 bits, so the 64-bit integer path gets exercised.
    value.seed = 1234567890123;
    // visible keeps its default of false, so the text holds both boolean words.
    value.grounded = true;
    value.displayName = CoreString("Player One");
    value.spawn = Vec3{1.0f, 2.0f, 3.5f};
    value.velocity = Vec3{-0.5f, 0.0f, 9.75f};
    for (int i = 0; i < 16; ++i)
        value.weights.push_back(static_cast<float>(i) * 0.125f);
    // For i = 3 this gives position (3, 6, 0.5), wait 0.75 and flags 3.
    for (int i = 0; i < 8; ++i)
        value.path.push_back(Waypoint{Vec3{float(i), float(i) * 2.0f, 0.5f}, 0.25f * float(i), i});
    return value;
}

// --- The peer: the same document through RapidJSON's own Document API -------

typedef rapidjson::Document::AllocatorType PeerAllocator;

// The members live in the given allocator's pool, so the result belongs in a document that uses
// that same allocator. The names are literals, which RapidJSON refers to without copying.
rapidjson::Value PeerVec3(const Vec3& v, PeerAllocator& a)
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("x", double(v.x), a);
    object.AddMember("y", double(v.y), a);
    object.AddMember("z", double(v.z), a);
    return object;
}

void PeerWrite(const ScriptLike& s, std::string& text)
{
    // The document and its pool are made on each call, so every timed write includes building the
    // tree as well as rendering it.
    rapidjson::Document document(rapidjson::kObjectType);
    PeerAllocator& a = document.GetAllocator();
    document.AddMember("health", s.health, a);
    document.AddMember("level", s.level, a);
    document.AddMember("speed", double(s.speed), a);
    document.AddMember("jumpHeight", double(s.jumpHeight), a);
    document.AddMember("score", s.score, a);
    document.AddMember("seed", s.seed, a);
    document.AddMember("grounded", s.grounded, a);
    document.AddMember("visible", s.visible, a);
    // Passing the allocator makes RapidJSON copy the characters into the pool, unlike the literal
    // names, which are only referenced.
    document.AddMember("displayName", rapidjson::Value(s.displayName.c_str(), a), a);
    document.AddMember("spawn", PeerVec3(s.spawn, a), a);
    document.AddMember("velocity", PeerVec3(s.velocity, a), a);
    rapidjson::Value weights(rapidjson::kArrayType);
    for (float w : s.weights)
        weights.PushBack(double(w), a);
    // AddMember moves its value and leaves weights null, so the array has to be filled before this
    // line. The same holds for point and path below.
    document.AddMember("weights", weights, a);
    rapidjson::Value path(rapidjson::kArrayType);
    for (const Waypoint& p : s.path)
    {
        rapidjson::Value point(rapidjson::kObjectType);
        point.AddMember("position", PeerVec3(p.position, a), a);
        point.AddMember("wait", double(p.wait), a);
        point.AddMember("flags", p.flags, a);
        path.PushBack(point, a);
    }
    document.AddMember("path", path, a);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Accept walks the finished tree and sends each value to the writer, which emits compact text
    // into the buffer.
    document.Accept(writer);
    text.assign(buffer.GetString(), buffer.GetSize());
}

// A missing member leaves out untouched. A present one must already hold type T, because Get does
// not convert between, say, a string and a number.
template<class T>
void PeerRead(const rapidjson::Value& object, const char* name, T& out)
{
    rapidjson::Value::ConstMemberIterator it = object.FindMember(name);
    if (it != object.MemberEnd())
        out = it->value.Get<T>();
}

void PeerReadFloat(const rapidjson::Value& object, const char* name, float& out)
{
    rapidjson::Value::ConstMemberIterator it = object.FindMember(name);
    // Testing for any number matters because a whole value may be written without a fraction: 2
    // parses as an integer, and GetDouble still converts it.
    if (it != object.MemberEnd() && it->value.IsNumber())
        out = static_cast<float>(it->value.GetDouble());
}

// If the member is missing or is not an object, v keeps its old contents. A single missing
// component likewise keeps its old value.
void PeerReadVec3(const rapidjson::Value& object, const char* name, Vec3& v)
{
    rapidjson::Value::ConstMemberIterator it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsObject())
        return;
    PeerReadFloat(it->value, "x", v.x);
    PeerReadFloat(it->value, "y", v.y);
    PeerReadFloat(it->value, "z", v.z);
}

// Parsing in situ decodes strings inside text itself, so the buffer must be writable,
// null-terminated and alive as long as the document. Its contents cannot be parsed a second time.
void PeerReadObject(char* text, ScriptLike& s)
{
    rapidjson::Document document;
    document.ParseInsitu(text);
    PeerRead(document, "health", s.health);
    PeerRead(document, "level", s.level);
    PeerReadFloat(document, "speed", s.speed);
    PeerReadFloat(document, "jumpHeight", s.jumpHeight);
    PeerRead(document, "score", s.score);
    PeerRead(document, "seed", s.seed);
    PeerRead(document, "grounded", s.grounded);
    PeerRead(document, "visible", s.visible);
    rapidjson::Value::ConstMemberIterator name = document.FindMember("displayName");
    // The parsed string points into text, so the characters are copied out here, using the stored
    // length.
    if (name != document.MemberEnd() && name->value.IsString())
        s.displayName.assign(name->value.GetString(), name->value.GetStringLength());
    PeerReadVec3(document, "spawn", s.spawn);
    PeerReadVec3(document, "velocity", s.velocity);
    rapidjson::Value::ConstMemberIterator weights = document.FindMember("weights");
    if (weights != document.MemberEnd() && weights->value.IsArray())
    {
        // The elements can start uninitialised because the loop below writes every one of them.
        s.weights.resize_uninitialized(weights->value.Size());
        for (rapidjson::SizeType i = 0; i < weights->value.Size(); ++i)
            s.weights[i] = static_cast<float>(weights->value[i].GetDouble());
    }
    rapidjson::Value::ConstMemberIterator path = document.FindMember("path");
    if (path != document.MemberEnd() && path->value.IsArray())
    {
        // The elements need defined values here, since the member readers leave a field alone when
        // its name is absent.
        s.path.resize_initialized(path->value.Size());
        for (rapidjson::SizeType i = 0; i < path->value.Size(); ++i)
        {
            const rapidjson::Value& point = path->value[i];
            PeerReadVec3(point, "position", s.path[i].position);
            PeerReadFloat(point, "wait", s.path[i].wait);
            PeerRead(point, "flags", s.path[i].flags);
        }
    }
}

// --- Cases --------------------------------------------------------------------

void BM_Write_Engine(benchmark::State& state)
{
    ScriptLike value = MakeScriptLike();
    CoreString text;
    for (auto _ : state)
    {
        JsonSerialization::ToJson(value, text, false);
        benchmark::DoNotOptimize(text.c_str());
    }
    // Reporting the length of the last text lets the outputs of the two writers be compared beside
    // their times.
    state.counters["bytes"] = double(text.size());
}

void BM_Write_Peer(benchmark::State& state)
{
    ScriptLike value = MakeScriptLike();
    std::string text;
    for (auto _ : state)
    {
        PeerWrite(value, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(text.size());
}

// Rendered on the first call and then shared by reference. Callers must copy it before any parsing
// that changes its buffer.
const CoreString& SourceText()
{
    static const CoreString text = []
    {
        ScriptLike value = MakeScriptLike();
        CoreString rendered;
        JsonSerialization::ToJson(value, rendered, false);
        return rendered;
    }();
    return text;
}

void BM_Read_Engine(benchmark::State& state)
{
    const CoreString& source = SourceText();
    // The target starts out filled, with 16 weights and 8 waypoints, so the timed reads overwrite
    // an object that already has its final shape.
    ScriptLike value = MakeScriptLike();
    CoreString text, error;
    for (auto _ : state)
    {
        // The engine case makes the same copy that the peer needs, so both read times include it.
        text.assign(source.c_str(), source.size());
        benchmark::DoNotOptimize(JsonSerialization::FromJsonOverwrite(text, value, error));
    }
}

void BM_Read_Peer(benchmark::State& state)
{
    const CoreString& source = SourceText();
    ScriptLike value = MakeScriptLike();
    std::string text;
    for (auto _ : state)
    {
        // The previous pass left its decoded strings in this buffer, so each parse needs a fresh
        // copy of the source.
        text.assign(source.c_str(), source.size());
        PeerReadObject(text.data(), value);
        benchmark::DoNotOptimize(value.health);
    }
}
} // namespace

BENCHMARK(BM_Write_Engine);
BENCHMARK(BM_Write_Peer);
BENCHMARK(BM_Read_Engine);
BENCHMARK(BM_Read_Peer);
