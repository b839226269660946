#pragma once

// The messages of a controller's state-machine behaviours: the state
// messages ("OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove",
// "OnStateIK": codes 1, 2, 4, 8, 16) and the state-machine messages
// ("OnStateMachineEnter", "OnStateMachineExit": 32, 64) go, through the
// controller's behaviour description, to the behaviours listed for the
// state (or state machine) and layer, in their order. A behaviour that is
// gone or disabled is skipped; a code that is not one of the seven bits is
// warned about ("Unknow Message ID: %x") once per enabled behaviour; a
// message that removes the controller stops the sending.
//
// The scripting side (AnimatorBehaviourScripting.h, installed by the
// animation wiring; the suites without the scripting runtime put stand-ins
// there) plugs in through BehaviourMessageHooks: whether a behaviour is
// enabled or shared between animators, and the invocation of its cached method of a slot
// (22 + the bit's number) with the arguments, which answers whether a
// method ran without raising. Invocations run with immediate destruction
// forbidden.
//
// Threading: main thread (messages call scripts). Ownership: the sender is
// embedded in its controller playable and holds no references.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Director/PlayableHandle.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class AnimatorControllerPlayable;
class Object;

// The nine words scripts read about a state.
struct AnimatorStateInfo
{
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    uint32_t m_TagID = 0;
    int32_t m_Loop = 0;
};

// What a message passes: (Animator, state information, layer) for a state
// message, (Animator, state machine hash) for a state-machine message; the
// controller playable's handle is the extra argument of the long forms.
struct BehaviourMessageArguments
{
    Object* m_Animator = nullptr;
    const AnimatorStateInfo* m_StateInfo = nullptr;
    int32_t m_LayerIndex = 0;
    uint32_t m_StateMachineID = 0;
    bool m_StateMessage = true;
    PlayableHandle m_Controller = PlayableHandle::Null();
};

struct BehaviourMessageHooks
{
    bool (*isEnabled)(Object& behaviour) = nullptr;
    // Whether the behaviour's class carries "SharedBetweenAnimatorsAttribute"
    // (one instance serves every controller playable).
    bool (*isShared)(Object& behaviour) = nullptr;
    // Invokes the behaviour's method of `slot`; false when it has none or
    // it raised.
    bool (*invoke)(Object& behaviour, int32_t slot, const BehaviourMessageArguments& arguments) = nullptr;
};
void SetBehaviourMessageHooks(const BehaviourMessageHooks& hooks);
const BehaviourMessageHooks& GetBehaviourMessageHooks();
ORVEX_HOOK_PROVIDERS(BehaviourMessageHooks, "the behaviour scripting (AnimatorBehaviourScripting.h), or a test")
ORVEX_HOOK_MEMBERS(BehaviourMessageHooks, isEnabled, isShared, invoke)

bool IsSharedBetweenAnimators(Object& behaviour);

// The method-cache slot of a message code: 22 for 1 up to 28 for 64; -1
// for anything that is not one of the seven bits.
int32_t GetBehaviourMessageSlot(int32_t code);

class BehaviourMessageSender
{
public:
    explicit BehaviourMessageSender(AnimatorControllerPlayable& playable) : m_Playable(playable) {}

    bool SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex, int32_t code);
    bool SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t code);
    // True when at least one method ran without raising.
    bool Send(const StateKey& key, BehaviourMessageArguments& arguments, int32_t code);

    Object* m_Animator = nullptr;

private:
    AnimatorControllerPlayable& m_Playable;
};
