// Moving a character with an avatar between its full Transform hierarchy and
// the optimised one that keeps only the exposed Transforms.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class AnimatorUtility
    {
        // Names or paths of the Transforms to keep (the last path component
        // counts); null keeps none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OptimizeTransformHierarchy(GameObject go, string[] exposedTransforms);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeoptimizeTransformHierarchy(GameObject go);
    }
}
