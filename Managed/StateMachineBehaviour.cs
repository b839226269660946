// The base of the behaviours attached to animator states, and the attribute
// that makes one behaviour instance serve every animator using the state.
using System;

namespace OrvexEngine
{
    public abstract partial class StateMachineBehaviour
    {
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed partial class SharedBetweenAnimatorsAttribute : Attribute
    {
    }
}
