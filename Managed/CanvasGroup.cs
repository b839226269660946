// Canvas groups: a UI subtree's alpha multiplier and its interaction flags,
// each over its internal call. The alpha is kept in [0, 1].
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class CanvasGroup : Behaviour
    {
        public extern float alpha
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool interactable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool blocksRaycasts
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool ignoreParentGroups
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
