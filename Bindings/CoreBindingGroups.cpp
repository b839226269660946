// Fills the core internal-call slots of the object classes, so the root
// domain's registration reaches them in the group order.
#include "Bindings/ObjectBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"

namespace
{
// The first group also holds Coroutine and ScriptableObject.
void RegisterFirstGroupBindings()
{
    RegisterCoroutineBindings();
    RegisterScriptableObjectBindings();
}

const CoreInternalCallRegistration s_FirstGroup(kCallsSystemInfo, RegisterFirstGroupBindings);
const CoreInternalCallRegistration s_Object(kCallsObject, RegisterObjectBindings);
const CoreInternalCallRegistration s_Component(kCallsComponent, RegisterComponentBindings);
const CoreInternalCallRegistration s_GameObject(kCallsGameObject, RegisterGameObjectBindings);
const CoreInternalCallRegistration s_MonoBehaviour(kCallsMonoBehaviour, RegisterMonoBehaviourBindings);
const CoreInternalCallRegistration s_Behaviour(kCallsBehaviour, RegisterBehaviourBindings);
} // namespace
