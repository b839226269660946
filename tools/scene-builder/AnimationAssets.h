#pragma once

// Animation assets made from an author's terms, as an authoring tool
// compiles them: an AnimationClip from keyed curves and an
// AnimatorController from parameters, layers, states and transitions. The
// data-folder builder makes both from a game's description, the
// animation-blob tool its controller of blend trees.
//
// A clip's curves are position, rotation (Euler angles in degrees, applied
// z, x, y as a transform's are) and scale curves of a transform below the
// player of the clip, named by its path ("" for the player's own object,
// "Arm/Hand" below it), and float curves of a component's field there
// ("m_Intensity" of a Light, "m_Color.r" of a SpriteRenderer). The clip
// keeps them as curves (what the legacy Animation plays and scripts sample)
// and, unless it is legacy, as the muscle clip the Animator plays: every
// component of every curve a streamed curve whose segments are the curves'
// own cubic segments, held at the last key, with one generic binding per
// curve in the same order. The clip's time runs from the first key of any
// curve to the last key of any.
//
// A controller's names become the hashes the engine matches: CRC-32 of a
// parameter's, layer's and state's name, of "<layer>.<state>" for a state's
// full path and of "<from> -> <to>" (with full paths) for a transition; the
// controller's name table holds every text so hashed. Every layer plays its
// own state machine at its weight, blending over the layers below.
//
// Threading: main thread (engine objects are filled). Ownership: the
// records live in the object's own arena once it is filled.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class AnimationClip;
class AnimatorController;
struct RuntimeTypeRecord;

enum class ClipCurveKind
{
    kPosition,
    kRotation,
    kScale,
    kFloat,
};

// The components a key of the kind carries: 3, or 1 for a float curve.
uint32_t ClipCurveComponents(ClipCurveKind kind);

struct ClipKey
{
    float time = 0.0f;
    float value[3] = {};
    // Units per second at the key, arriving and leaving.
    float inSlope[3] = {};
    float outSlope[3] = {};
};

struct ClipCurveDefinition
{
    ClipCurveKind kind = ClipCurveKind::kPosition;
    std::string path;
    // Float curves: the component class and its field's path.
    const RuntimeTypeRecord* type = nullptr;
    std::string attribute;
    // In ascending time, at least one.
    std::vector<ClipKey> keys;
};

struct ClipDefinition
{
    std::string name;
    float frameRate = 60.0f;
    bool loop = false;
    // For the legacy Animation only: no muscle clip.
    bool legacy = false;
    std::vector<ClipCurveDefinition> curves;
};

// Slopes that join every key to its neighbours by straight lines (the first
// key's arriving and the last key's leaving slope continue the line next to
// them; a lone key is flat).
void MakeLinearSlopes(ClipCurveDefinition& curve);

// Whether a float curve can drive `field` of components of `type`: a number
// or flag the class stores ("m_Intensity", "m_Color.r", not inside arrays or
// references), or a property the class's own animation binder takes.
// `fields` gets the stored ones.
bool FindAnimatableField(const RuntimeTypeRecord& type, const std::string& field, std::vector<std::string>& fields);

// Fills a fresh clip; false with `problem` set when the muscle clip cannot be
// made (keys out of order, too many curves).
bool FillAnimationClip(AnimationClip& clip, const ClipDefinition& definition, std::string& problem);

// --- controllers ---

struct ControllerParameter
{
    std::string name;
    // kValueFloat, kValueInt, kValueBool or kValueTrigger (ValueArrayOps.h).
    uint32_t type = 1;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

// A state's motion: a clip, or a blend tree over one or two parameters
// whose children are clips.
struct MotionDefinition
{
    // An index into the controller's clips, or -1 for a blend tree.
    int32_t clip = -1;
    // BuildBlendTree's kinds: 0 one-dimensional (each position's x a
    // threshold), 1 simple directional, 2 freeform directional, 3 freeform
    // cartesian.
    uint32_t treeKind = 0;
    std::string parameterX;
    std::string parameterY;
    std::vector<Vector2fRecord> positions;
    // One clip index per child.
    std::vector<uint32_t> childClips;
};

struct ConditionDefinition
{
    // kConditionIf ... kConditionNotEqual (StateMachine.h).
    uint32_t mode = 1;
    std::string parameter;
    float threshold = 0.0f;
};

struct TransitionDefinition
{
    // A state of the layer; empty for a transition from any state.
    std::string from;
    std::string to;
    std::vector<ConditionDefinition> conditions;
    // Normalized time of the source state (seconds with fixedDuration).
    float duration = 0.0f;
    float offset = 0.0f;
    bool hasExitTime = false;
    float exitTime = 0.9f;
    bool fixedDuration = false;
};

struct StateDefinition
{
    std::string name;
    MotionDefinition motion;
    float speed = 1.0f;
    bool loop = true;
};

struct LayerDefinition
{
    std::string name = "Base Layer";
    std::vector<StateDefinition> states;
    // Empty: the first state.
    std::string defaultState;
    std::vector<TransitionDefinition> transitions;
    float weight = 1.0f;
};

struct ControllerDefinition
{
    std::vector<ControllerParameter> parameters;
    std::vector<LayerDefinition> layers;
};

// Fills a controller over `clips` (the indices the motions name); false with
// `problem` set for a name no state or parameter has, a clip index past the
// list, or a constant the player's own check refuses.
bool FillAnimatorController(AnimatorController& controller, const ControllerDefinition& definition,
                            const dynamic_array<PPtr<AnimationClip>>& clips, std::string& problem);
