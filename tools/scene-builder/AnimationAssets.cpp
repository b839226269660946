/*
 * Turns plain descriptions of animation clips and controllers into the engine's runtime assets,
 * and tells which fields of a type can be animated. A clip is built in two passes: its curves are
 * filled first, and unless the clip is legacy those same curves are then cut into time-sorted
 * cubic keys, packed as a muscle clip and copied into the clip's own allocator. A controller is
 * built bottom-up in an arena: parameters first, then each layer's transitions, blend trees and
 * states, since the later parts look up the earlier ones. Both results go through a constant check
 * before they are handed over, and a failure comes back as false with the reason in `problem`.
 */
#include "tools/scene-builder/AnimationAssets.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Core/BlendTreeBuilding.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Animation/Core/ControllerConstantCheck.h"
#include "Runtime/Animation/Core/StateMachine.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

namespace
{
// A transform's curves as the generic bindings name them.
constexpr uint32_t kPositionAttribute = 1, kScaleAttribute = 3, kEulerAttribute = 4;
// An Euler binding carries its rotation order past this base.
constexpr uint8_t kEulerOrderBase = 10;
// The legacy clip's wrap mode of a looping clip.
constexpr int32_t kWrapModeLoop = 2;

// The two overloads let the curve templates index components alike for scalar and vector curves;
// for a float only index 0 exists.
float* Components(float& value)
{
    return &value;
}

float* Components(Vector3f& value)
{
    return &value.x;
}

// One streamed key: from `time` on, curve `curve` follows the cubic.
struct StreamedEvent
{
    // Seconds on the clip's time line; events with exactly equal times later share one frame of
    // the stream.
    float time;
    // Index over all the clip's components, not within one curve: a position curve listed first
    // takes 0 to 2, and a float curve after it takes 3.
    uint32_t curve;
    // The last coefficient is the constant term, so {0, 0, 0, v} holds the value v.
    float c[4];
};

// The curve's cubic segments, each component a streamed curve from `first`
// on; before its first key (when the clip starts earlier) and after its
// last key it holds that key's value.
template<class T>
void AddCurveEvents(const AnimationCurveTpl<T>& curve, uint32_t first, uint32_t components, float clipStart,
                    std::vector<StreamedEvent>& events)
{
    // Needs at least one key, which FillAnimationClip checks beforehand. Keys at 1 and 3 in a clip
    // starting at 0 give three events for each component: a hold at 0, the cubic at 1 and a hold
    // at 3. A single key at the clip's start gives just the closing hold.
    const int count = curve.GetKeyCount();
    auto hold = [&](float time, const KeyframeTpl<T>& key)
    {
        T value = key.value;
        for (uint32_t c = 0; c < components; ++c)
            events.push_back({time, first + c, {0.0f, 0.0f, 0.0f, Components(value)[c]}});
    };
    // Without this event a curve that begins late would have no value between the clip's start and
    // its first key.
    if (curve.GetKey(0).time > clipStart)
        hold(clipStart, curve.GetKey(0));
    for (int i = 0; i + 1 < count; ++i)
    {
        typename AnimationCurveTpl<T>::Cache cache;
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        for (uint32_t c = 0; c < components; ++c)
            events.push_back({curve.GetKey(i).time,
                              first + c,
                              {Components(cache.coeff[0])[c], Components(cache.coeff[1])[c],
                               Components(cache.coeff[2])[c], Components(cache.coeff[3])[c]}});
    }
    // Ends the last cubic; otherwise it would run on past the last key when another curve makes
    // the clip longer.
    hold(curve.GetKey(count - 1).time, curve.GetKey(count - 1));
}

// Appends one start and stop value for each component, in the same order as the streamed curve
// indices, so that delta i belongs to curve i. Both times are the clip's, not the curve's; a curve
// that covers less of the clip is clamped to its first or last key.
template<class T>
void AddDeltas(AnimationCurveTpl<T>& curve, uint32_t components, float start, float stop,
               std::vector<ValueDelta>& deltas)
{
    T from = curve.EvaluateClamped(start);
    T to = curve.EvaluateClamped(stop);
    for (uint32_t c = 0; c < components; ++c)
        deltas.push_back(ValueDelta{Components(from)[c], Components(to)[c]});
}

KeyframeTpl<Vector3f> VectorKey(const ClipKey& key)
{
    return KeyframeTpl<Vector3f>(key.time, Vector3f(key.value[0], key.value[1], key.value[2]),
                                 Vector3f(key.inSlope[0], key.inSlope[1], key.inSlope[2]),
                                 Vector3f(key.outSlope[0], key.outSlope[1], key.outSlope[2]));
}

// The binding stores the path only as its CRC32, and the attribute as a fixed number instead of a
// hashed property name.
GenericBinding TransformBinding(const std::string& path, uint32_t attribute, uint8_t customType)
{
    GenericBinding binding;
    binding.path = ComputeCRC32OfString(path.c_str());
    binding.attribute = attribute;
    binding.typeID = Transform::GetTypeStatic().persistentTypeID;
    binding.customType = customType;
    return binding;
}
} // namespace

namespace
{
// The classes' own animation binders in the binding cache while it lives,
// as the animation module puts them there when it starts; a tool without
// the module would otherwise bind every property as a plain field.
class ClassBinders
{
public:
    // Installs only when the cache has no custom binders yet. When they are already there, from
    // the module or an outer instance, this one does nothing, and its destructor leaves them in
    // place.
    ClassBinders() : m_Installed(GetGenericBindingCache().GetCustomBinders().empty())
    {
        if (m_Installed)
            InstallGenericAnimationBindings();
    }
    ~ClassBinders()
    {
        if (m_Installed)
            UninstallGenericAnimationBindings();
    }
    // A copy would carry the same flag and uninstall the binders a second time, or while the first
    // instance still needs them.
    ClassBinders(const ClassBinders&) = delete;
    ClassBinders& operator=(const ClassBinders&) = delete;

private:
    bool m_Installed;
};

// Walks the type tree depth first and collects the dotted paths of its animatable leaves: a child
// `r` under `m_Color` gives `m_Color.r`. Arrays, object references and strings are cut off with
// everything below them, so nothing inside an array is listed.
void CollectAnimatable(const TypeTreeIterator& node, const std::string& path, std::vector<std::string>& fields)
{
    if (node.GetNode().m_IsArray || std::strncmp(node.GetTypeName(), "PPtr<", 5) == 0 ||
        std::strcmp(node.GetTypeName(), "string") == 0)
        return;
    const TypeTreeIterator first = node.Children();
    if (first.IsNull())
    {
        // Any one-byte leaf counts, whatever its type name; a four-byte integer does not. The path
        // is empty only at the root, so a root without children adds nothing.
        const bool number = std::strcmp(node.GetTypeName(), "float") == 0 ||
                            std::strcmp(node.GetTypeName(), "bool") == 0 || node.GetNode().m_ByteSize == 1;
        if (number && !path.empty())
            fields.push_back(path);
        return;
    }
    for (TypeTreeIterator child = first; !child.IsNull(); child = child.Next())
        CollectAnimatable(child, path.empty() ? child.GetFieldName() : path + "." + child.GetFieldName(), fields);
}
} // namespace

// Builds the type tree from a temporary object of the type and looks for the field among its
// leaves, then among the custom bindings. `fields` is replaced by the plain leaves even when the
// answer is false, so a caller can list the choices; a field known only to a custom binder returns
// true without being in that list. If no object can be produced, `fields` keeps its old content.
bool FindAnimatableField(const RuntimeTypeRecord& type, const std::string& field, std::vector<std::string>& fields)
{
    Object* object = Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (object == nullptr)
        return false;
    object->Reset();
    TypeTree tree;
    GenerateTypeTreeForObject(*object, tree, kNoTransferInstructionFlags);
    // The object is needed only to generate the tree; the walk below reads the tree alone.
    DestroyAndFreeObject(object);
    fields.clear();
    CollectAnimatable(tree.Root(), "", fields);
    int32_t customType = 0;
    uint32_t customAttribute = 0;
    // Must be alive during the FindCustomBinding call below, which finds class properties through
    // the binders it installs.
    const ClassBinders binders;
    return std::find(fields.begin(), fields.end(), field) != fields.end() ||
           GetGenericBindingCache().FindCustomBinding(type, field.c_str(), false, customType, customAttribute);
}

// Checks all keys before touching the clip, then fills the curve lists and, for a clip that is not
// legacy, the bindings and the muscle clip. The clip's curve lists must be empty on entry, because
// the second pass indexes them from 0. A failure after the key checks leaves the clip partly
// filled, so the caller should drop it.
bool FillAnimationClip(AnimationClip& clip, const ClipDefinition& definition, std::string& problem)
{
    // The clip spans the earliest first key to the latest last key: curves over 0.5 to 2 and 0 to
    // 1 give 0 to 2. Without curves both stay 0, and the one-frame rule below makes the stop 1/30
    // at 30 frames per second.
    float start = 0.0f, stop = 0.0f;
    bool any = false;
    for (const ClipCurveDefinition& curve : definition.curves)
    {
        if (curve.keys.empty())
        {
            problem = "a curve without keys";
            return false;
        }
        // Times must strictly rise. Equal times are refused too, and the negated comparison also
        // catches a NaN. The streamed frames rely on this to hold each curve at most once.
        for (size_t i = 1; i < curve.keys.size(); ++i)
            if (!(curve.keys[i].time > curve.keys[i - 1].time))
            {
                problem = "keys out of time order (each key comes after the one before it)";
                return false;
            }
        start = any ? std::min(start, curve.keys.front().time) : curve.keys.front().time;
        stop = any ? std::max(stop, curve.keys.back().time) : curve.keys.back().time;
        any = true;
    }
    // A clip of one pose lasts one frame.
    if (!(stop > start))
        stop = start + 1.0f / definition.frameRate;

    clip.SetName(definition.name.c_str());
    clip.SetFrameRate(definition.frameRate);
    clip.SetLegacy(definition.legacy);
    // The wrap mode carries looping only for a legacy clip; the other kind carries it in the
    // muscle clip's m_LoopTime.
    clip.m_WrapMode = definition.legacy && definition.loop ? kWrapModeLoop : 0;
    for (const ClipCurveDefinition& curve : definition.curves)
    {
        if (curve.kind == ClipCurveKind::kFloat)
        {
            FloatCurve& entry = clip.m_FloatCurves.emplace_back();
            entry.path = CoreString(curve.path.c_str());
            entry.attribute = CoreString(curve.attribute.c_str());
            entry.classID = curve.type;
            for (const ClipKey& key : curve.keys)
                entry.curve.AddKey(Keyframe(key.time, key.value[0], key.inSlope[0], key.outSlope[0]));
            continue;
        }
        // Rotations are kept as Euler angles, in the list that the binding's Euler attribute
        // stands for, not as quaternions.
        dynamic_array<Vector3Curve>& list = curve.kind == ClipCurveKind::kPosition   ? clip.m_PositionCurves
                                            : curve.kind == ClipCurveKind::kRotation ? clip.m_EulerCurves
                                                                                     : clip.m_ScaleCurves;
        Vector3Curve& entry = list.emplace_back();
        entry.path = CoreString(curve.path.c_str());
        // Must agree with the order added to kEulerOrderBase in the rotation binding, or the same
        // three angles would be read as a different rotation.
        entry.curve.m_RotationOrder = kOrderZXY;
        for (const ClipKey& key : curve.keys)
            entry.curve.AddKey(VectorKey(key));
    }
    // A legacy clip is complete with its curve lists; it gets no bindings and no muscle clip.
    if (definition.legacy)
        return true;

    // The muscle clip: the curves' components in the description's order,
    // each binding taking as many as its curve has.
    const ClassBinders binders;
    std::vector<StreamedEvent> events;
    std::vector<ValueDelta> deltas;
    dynamic_array<GenericBinding>& bindings = clip.GetBindingConstant().genericBindings;
    // One cursor for each list. The lists were filled in the order of the definitions, so walking
    // the definitions again finds each curve: position, float, position reads position 0, float 0,
    // position 1.
    size_t position = 0, euler = 0, scale = 0, floats = 0;
    // The streamed index of the current curve's first component. Events, deltas and bindings all
    // advance in this one order, which is what ties a binding to its curves.
    uint32_t next = 0;
    for (const ClipCurveDefinition& curve : definition.curves)
    {
        const uint32_t components = ClipCurveComponents(curve.kind);
        if (curve.kind == ClipCurveKind::kFloat)
        {
            AnimationCurve& legacy = clip.m_FloatCurves[floats++].curve;
            AddCurveEvents(legacy, next, components, start, events);
            AddDeltas(legacy, components, start, stop, deltas);
            // Goes through the binding cache, so `binders` has to be alive here; the transform
            // bindings below are made directly.
            bindings.push_back(CreateGenericBinding(curve.path.c_str(), curve.type->persistentTypeID, PPtr<Object>(),
                                                    curve.attribute.c_str(), false));
        }
        else
        {
            AnimationCurveVec3& legacy = curve.kind == ClipCurveKind::kPosition
                                             ? clip.m_PositionCurves[position++].curve
                                         : curve.kind == ClipCurveKind::kRotation ? clip.m_EulerCurves[euler++].curve
                                                                                  : clip.m_ScaleCurves[scale++].curve;
            AddCurveEvents(legacy, next, components, start, events);
            AddDeltas(legacy, components, start, stop, deltas);
            bindings.push_back(curve.kind == ClipCurveKind::kPosition
                                   ? TransformBinding(curve.path, kPositionAttribute, 0)
                               : curve.kind == ClipCurveKind::kRotation
                                   ? TransformBinding(curve.path, kEulerAttribute, uint8_t(kEulerOrderBase + kOrderZXY))
                                   : TransformBinding(curve.path, kScaleAttribute, 0));
        }
        next += components;
    }
    // Checked before the stream is packed, so a clip with too many components never reaches
    // CreateClip.
    if (next > uint32_t(kMaxClipCurveCount))
    {
        problem = "more curve components than a clip can bind (" + std::to_string(kMaxClipCurveCount) + ")";
        return false;
    }
    // Events were added curve by curve, so they have to be merged by time. Stability keeps events
    // of equal time in rising curve order within a frame.
    std::stable_sort(events.begin(), events.end(),
                     [](const StreamedEvent& a, const StreamedEvent& b) { return a.time < b.time; });
    StreamedClipWords stream;
    for (size_t first = 0; first < events.size();)
    {
        size_t end = first;
        std::vector<StreamedClipKey> keys;
        // Exact equality is meant: only keys at the very same time share a frame. With curve 0
        // keyed at 0 and 1 and curve 1 at 0 and 2, the frames are 0 with both curves, 1 with curve
        // 0 and 2 with curve 1.
        while (end < events.size() && events[end].time == events[first].time)
        {
            const StreamedEvent& event = events[end++];
            keys.push_back({event.curve, event.c[0], event.c[1], event.c[2], event.c[3]});
        }
        stream.AddFrame(events[first].time, keys.data(), uint32_t(keys.size()));
        first = end;
    }

    // Scratch memory for assembling the muscle clip; it ends with this function, so nothing in it
    // may be left in the clip.
    ChainedBlobAllocator arena(kMemTempAlloc);
    ClipCurveData data;
    // Points into `stream` without owning the words, so `stream` must outlive the CreateClip call.
    data.streamedWords = stream.GetWords().data();
    data.streamedWordCount = uint32_t(stream.GetWords().size());
    data.streamedCurveCount = next;
    ClipMuscleConstant* muscle = arena.Construct<ClipMuscleConstant>();
    Clip* curves = muscle != nullptr ? CreateClip(data, arena) : nullptr;
    if (curves == nullptr)
    {
        problem = "no memory for the muscle clip";
        return false;
    }
    muscle->m_Clip.Set(curves);
    muscle->m_StartTime = start;
    muscle->m_StopTime = stop;
    muscle->m_LoopTime = definition.loop;
    // Holds one delta for each streamed curve, so its size equals `next`.
    BlobArray::Allocate(&arena, muscle->m_ValueArrayDeltaCount, muscle->m_ValueArrayDelta, uint32_t(deltas.size()));
    for (size_t i = 0; i < deltas.size(); ++i)
        muscle->m_ValueArrayDelta[uint32_t(i)] = deltas[i];
    // The returned text is the tail of a sentence, null when the constant passes.
    if (const char* bad = CheckClipMuscleConstant(*muscle))
    {
        problem = std::string("the muscle clip ") + bad;
        return false;
    }
    size_t size = 0;
    // Moves the whole constant out of the scratch arena into the clip's own allocator, so that it
    // lives as long as the clip needs it; `size` receives the byte count that SetMuscleClip takes.
    ClipMuscleConstant* stored = CopyBlob(*muscle, clip.GetBlobAllocator(), size);
    if (stored == nullptr)
    {
        problem = "no memory for the muscle clip";
        return false;
    }
    clip.SetMuscleClip(stored, uint32_t(size));
    return true;
}

// --- controllers ---

namespace
{
// Builds one controller constant in its own arena. The result points into that arena, so it is
// valid only while the builder lives. Each step returns null or false on failure after writing
// `problem`, and its callers just pass the failure up.
class ControllerBuilder
{
public:
    ControllerBuilder(const ControllerDefinition& definition, std::string& problem)
        : m_Definition(definition), m_Problem(problem), m_Arena(kMemTempAlloc), m_Records(m_Arena)
    {
    }

    const ControllerConstant* Build()
    {
        // Has to come first: the transitions and blend trees look their parameters up by name.
        if (!MakeParameters())
            return nullptr;
        if (m_Definition.layers.empty())
            return Fail("a controller has at least one layer");
        std::vector<const LayerConstant*> layers;
        std::vector<const StateMachineConstant*> machines;
        for (size_t l = 0; l < m_Definition.layers.size(); ++l)
        {
            const LayerDefinition& definition = m_Definition.layers[l];
            const StateMachineConstant* machine = MakeMachine(definition);
            if (machine == nullptr)
                return nullptr;
            // Layer l runs state machine l; both lists grow together in this loop, which keeps the
            // indices equal.
            LayerConstant* layer = CreateLayerConstant(uint32_t(l), 0, m_Records);
            layer->m_Binding = Hash(definition.name);
            layer->m_DefaultWeight = definition.weight;
            layer->m_IKPass = false;
            layers.push_back(layer);
            machines.push_back(machine);
        }
        return CreateControllerConstant(layers.data(), uint32_t(layers.size()), machines.data(),
                                        uint32_t(machines.size()), m_Values, m_Defaults, m_Records);
    }

    // Complete only after Build, which adds an entry with each name it hashes.
    const NameHashTable& Names() const { return m_Names; }

private:
    struct Parameter
    {
        uint32_t id;
        uint32_t type;
    };

    // Returns nullptr_t so that functions with different pointer results can all write `return
    // Fail(...)`.
    std::nullptr_t Fail(const std::string& message)
    {
        m_Problem = message;
        return nullptr;
    }

    // Every id comes from here, so that each hash stored in the constant can be turned back into
    // its text through the name table.
    uint32_t Hash(const std::string& text)
    {
        const uint32_t id = ComputeCRC32OfString(text.c_str());
        m_Names[id] = CoreString(text.c_str());
        return id;
    }

    // Lays out the parameters in two passes: first ids, types and slots, then the default values,
    // whose arrays are sized from the first pass. A repeated name is refused.
    bool MakeParameters()
    {
        const uint32_t count = uint32_t(m_Definition.parameters.size());
        m_Values = m_Arena.Construct<ValueArrayConstant>();
        BlobArray::Allocate(&m_Arena, m_Values->m_Count, m_Values->m_ValueArray, count);
        // Each kind numbers its slots; triggers are bools.
        std::map<uint32_t, uint32_t> slots;
        for (uint32_t i = 0; i < count; ++i)
        {
            const ControllerParameter& definition = m_Definition.parameters[i];
            if (m_Parameters.count(definition.name) != 0)
            {
                m_Problem = "a second parameter named \"" + definition.name + "\"";
                return false;
            }
            // Triggers take slots in the bool array. For float, bool, trigger, float the slots are
            // 0, 0, 1, 1.
            const uint32_t kind = definition.type == kValueTrigger ? uint32_t(kValueBool) : definition.type;
            ValueConstant& value = m_Values->m_ValueArray[i];
            value.m_ID = Hash(definition.name);
            // Stays a trigger although its slot is counted with the bools, so the run time can
            // still tell the two apart.
            value.m_Type = definition.type;
            value.m_Index = slots[kind]++;
            m_Parameters[definition.name] = {value.m_ID, definition.type};
        }
        // Reads the types and slots written above, so it cannot be moved before that loop.
        m_Defaults = CreateValueArray(*m_Values, m_Arena);
        for (uint32_t i = 0; i < count; ++i)
        {
            const ControllerParameter& definition = m_Definition.parameters[i];
            const uint32_t index = m_Values->m_ValueArray[i].m_Index;
            // Triggers fall into the last branch with the bools and start unset, even if the
            // definition gives a default.
            if (definition.type == kValueFloat)
                m_Defaults->m_FloatValues[index] = definition.defaultFloat;
            else if (definition.type == kValueInt)
                m_Defaults->m_IntValues[index] = definition.defaultInt;
            else
                m_Defaults->m_BoolValues[index] = definition.type == kValueBool && definition.defaultBool;
        }
        return true;
    }

    // `use` describes who is asking and becomes the start of the error message. The returned
    // pointer refers into the parameter map, which does not change after MakeParameters.
    const Parameter* FindParameter(const std::string& name, const char* use)
    {
        auto found = m_Parameters.find(name);
        if (found != m_Parameters.end())
            return &found->second;
        m_Problem = std::string(use) + " names no parameter \"" + name + "\"";
        return nullptr;
    }

    // A motion with a clip index of 0 or more becomes a tree of a single leaf; a negative index
    // means a blend tree over one or two parameters.
    const BlendTreeConstant* MakeTree(const StateDefinition& state)
    {
        const MotionDefinition& motion = state.motion;
        if (motion.clip >= 0)
        {
            BlendTreeConstant* tree = m_Arena.Construct<BlendTreeConstant>();
            BlobArray::Allocate(&m_Arena, tree->m_NodeCount, tree->m_NodeArray, 1);
            BlendTreeNodeConstant* node = m_Arena.Construct<BlendTreeNodeConstant>();
            // An index into the clip list given to FillAnimatorController, whose constant check
            // receives the size of that list.
            node->m_ClipID = uint32_t(motion.clip);
            tree->m_NodeArray[0].Set(node);
            return tree;
        }
        const std::string use = "the blend tree of state \"" + state.name + "\"";
        const Parameter* x = FindParameter(motion.parameterX, use.c_str());
        // Kind 0 blends over one parameter. Repeating x as y lets the checks below and the builder
        // call work without a special case.
        const Parameter* y = motion.treeKind == 0 ? x : FindParameter(motion.parameterY, use.c_str());
        if (x == nullptr || y == nullptr)
            return nullptr;
        if (x->type != kValueFloat || y->type != kValueFloat)
            return Fail(use + " blends over a parameter that is not a float");
        if (motion.positions.empty() || motion.positions.size() != motion.childClips.size())
            return Fail(use + " has no children, or not one clip for each child");
        // Node 0 of the result is the root, and child i is node i + 1: three children are nodes 1
        // to 3, which is why the clip loop below adds one.
        BlendTreeConstant* tree = BuildBlendTree(motion.treeKind, motion.positions.data(),
                                                 uint32_t(motion.positions.size()), x->id, y->id, m_Arena);
        if (tree == nullptr)
            return Fail("no memory for " + use);
        // The builder numbers the leaves' clips by itself: each child's own.
        for (size_t i = 0; i < motion.childClips.size(); ++i)
            tree->m_NodeArray[uint32_t(i + 1)]->m_ClipID = motion.childClips[i];
        return tree;
    }

    // Makes one transition after checking that its states exist, that something can trigger it and
    // that each condition suits its parameter. An empty `from` means any state.
    const TransitionConstant* MakeTransition(const LayerDefinition& layer, const TransitionDefinition& definition,
                                             const std::map<std::string, uint32_t>& states)
    {
        const std::string use = "the transition " +
                                (definition.from.empty() ? std::string("from any state") : definition.from) + " -> " +
                                definition.to;
        auto to = states.find(definition.to);
        if (to == states.end() || (!definition.from.empty() && states.count(definition.from) == 0))
            return Fail(use + " names a state the layer \"" + layer.name + "\" does not have");
        // Checked for any-state transitions too; an exit time alone is enough.
        if (definition.conditions.empty() && !definition.hasExitTime)
            return Fail(use + " has neither a condition nor an exit time: it would never be taken");
        TransitionConstant* transition = m_Arena.Construct<TransitionConstant>();
        transition->m_DestinationState = to->second;
        // The full path id names the layer, the short id does not. In a layer Base, Idle to Walk
        // hashes "Base.Idle -> Base.Walk" and "Idle -> Walk"; from any state, the full path is
        // "AnyState -> Base.Walk".
        const std::string target = layer.name + "." + definition.to;
        const std::string source =
            definition.from.empty() ? std::string("AnyState") : layer.name + "." + definition.from;
        transition->m_FullPathID = Hash(source + " -> " + target);
        transition->m_ID =
            Hash((definition.from.empty() ? std::string("AnyState") : definition.from) + " -> " + definition.to);
        transition->m_TransitionDuration = definition.duration;
        transition->m_TransitionOffset = definition.offset;
        transition->m_HasExitTime = definition.hasExitTime;
        transition->m_ExitTime = definition.exitTime;
        transition->m_HasFixedDuration = definition.fixedDuration;
        transition->m_InterruptionSource = kInterruptionNone;
        BlobArray::Allocate(&m_Arena, transition->m_ConditionConstantCount, transition->m_ConditionConstantArray,
                            uint32_t(definition.conditions.size()));
        for (size_t i = 0; i < definition.conditions.size(); ++i)
        {
            const ConditionDefinition& condition = definition.conditions[i];
            const Parameter* parameter = FindParameter(condition.parameter, ("a condition of " + use).c_str());
            if (parameter == nullptr)
                return nullptr;
            // The first comparison pairs if and ifNot with bools and triggers, and the other modes
            // with numbers; the second narrows equals and notEqual to ints. So `if` on a float
            // fails the first, and equals on a float passes it but fails the second.
            const bool flag = parameter->type == kValueBool || parameter->type == kValueTrigger;
            const bool onFlag = condition.mode == kConditionIf || condition.mode == kConditionIfNot;
            const bool onInteger = condition.mode == kConditionEquals || condition.mode == kConditionNotEqual;
            if (flag != onFlag || (onInteger && parameter->type != kValueInt))
                return Fail("a condition of " + use + " does not fit the kind of parameter \"" + condition.parameter +
                            "\" (if and ifNot take a bool or trigger, greater and less a float or int, equals "
                            "and notEqual an int)");
            ConditionConstant* record = m_Arena.Construct<ConditionConstant>();
            record->m_ConditionMode = condition.mode;
            // The same hash as the parameter's m_ID, which links the condition to its value.
            record->m_EventID = parameter->id;
            record->m_EventThreshold = condition.threshold;
            transition->m_ConditionConstantArray[uint32_t(i)].Set(record);
        }
        return transition;
    }

    // Builds a layer's states in the order of the description, because transitions and the default
    // state refer to them by that index. Transitions are made before the states, since each state
    // is created with its outgoing ones.
    const StateMachineConstant* MakeMachine(const LayerDefinition& layer)
    {
        if (layer.states.empty())
            return Fail("the layer \"" + layer.name + "\" has no states");
        std::map<std::string, uint32_t> indices;
        for (uint32_t i = 0; i < layer.states.size(); ++i)
            if (!indices.emplace(layer.states[i].name, i).second)
                return Fail("a second state named \"" + layer.states[i].name + "\" in the layer \"" + layer.name +
                            "\"");
        // With no default state named, the layer starts in its first state.
        uint32_t defaultState = 0;
        if (!layer.defaultState.empty())
        {
            auto found = indices.find(layer.defaultState);
            if (found == indices.end())
                return Fail("the default state \"" + layer.defaultState + "\" is not a state of the layer \"" +
                            layer.name + "\"");
            defaultState = found->second;
        }
        // Outgoing transitions are grouped by source state, and those from any state are kept
        // apart for the machine itself. Within each group the order of the description is kept.
        std::vector<std::vector<const TransitionConstant*>> outgoing(layer.states.size());
        std::vector<const TransitionConstant*> any;
        for (const TransitionDefinition& definition : layer.transitions)
        {
            // Also proves that a named source state exists, so the map lookup below finds an entry
            // and does not insert one with index 0.
            const TransitionConstant* transition = MakeTransition(layer, definition, indices);
            if (transition == nullptr)
                return nullptr;
            (definition.from.empty() ? any : outgoing[indices[definition.from]]).push_back(transition);
        }
        const uint32_t layerID = Hash(layer.name);
        std::vector<const StateConstant*> states;
        for (size_t i = 0; i < layer.states.size(); ++i)
        {
            const StateDefinition& definition = layer.states[i];
            // An array of one, as CreateStateConstant takes a list of trees with its count.
            const BlendTreeConstant* tree[] = {MakeTree(definition)};
            if (tree[0] == nullptr)
                return nullptr;
            const uint32_t name = Hash(definition.name);
            states.push_back(CreateStateConstant(
                outgoing[i].data(), uint32_t(outgoing[i].size()), definition.speed, 0, false, true, false, 0, 0.0f, 0,
                tree, 1, name, layerID, Hash(layer.name + "." + definition.name), 0, definition.loop, m_Records));
        }
        return CreateStateMachineConstant(states.data(), uint32_t(states.size()), defaultState, any.data(),
                                          uint32_t(any.size()), nullptr, 0, 1, m_Records);
    }

    // The definition and the message are held by reference, so both must outlive the builder.
    const ControllerDefinition& m_Definition;
    std::string& m_Problem;
    // Declared before m_Records, which is constructed from it; members are initialised in the
    // order of declaration.
    ChainedBlobAllocator m_Arena;
    ArenaRecordAllocator m_Records;
    NameHashTable m_Names;
    std::map<std::string, Parameter> m_Parameters;
    // Null until MakeParameters has run; both live in the arena and are not freed separately.
    ValueArrayConstant* m_Values = nullptr;
    ValueArray* m_Defaults = nullptr;
};
} // namespace

// Builds the constant, checks it against the number of clips and gives it to the controller with
// the name table. The controller is not touched when either step fails.
bool FillAnimatorController(AnimatorController& controller, const ControllerDefinition& definition,
                            const dynamic_array<PPtr<AnimationClip>>& clips, std::string& problem)
{
    // Owns the arena behind `constant`, so it has to stay in scope until SetControllerConstant has
    // returned.
    ControllerBuilder builder(definition, problem);
    const ControllerConstant* constant = builder.Build();
    if (constant == nullptr)
        return false;
    if (const char* bad = CheckControllerConstant(*constant, uint32_t(clips.size())))
    {
        problem = std::string("the controller constant ") + bad;
        return false;
    }
    controller.SetControllerConstant(constant, builder.Names(), clips);
    return true;
}
