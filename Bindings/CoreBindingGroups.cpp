// Fills the core internal-call slots of the object classes, so the root
// domain's registration reaches them in the group order.
#include "Bindings/ObjectBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
// The first group's Coroutine and ScriptableObject, beside SystemInfo.
const CoreInternalCallRegistration s_Coroutine(kCallsSystemInfo, RegisterCoroutineBindings, "Coroutine");
const CoreInternalCallRegistration s_ScriptableObject(kCallsSystemInfo, RegisterScriptableObjectBindings,
                                                      "ScriptableObject");
const CoreInternalCallRegistration s_Object(kCallsObject, RegisterObjectBindings);
const CoreInternalCallRegistration s_Component(kCallsComponent, RegisterComponentBindings);
const CoreInternalCallRegistration s_GameObject(kCallsGameObject, RegisterGameObjectBindings);
const CoreInternalCallRegistration s_MonoBehaviour(kCallsMonoBehaviour, RegisterMonoBehaviourBindings);
const CoreInternalCallRegistration s_Behaviour(kCallsBehaviour, RegisterBehaviourBindings);
} // namespace
