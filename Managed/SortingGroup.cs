// Sorting groups: the renderers below a group sort as one unit by the
// group's layer and order; inside it they are ranked by their own. The
// membership read-outs show the enclosing group's index and the rank there.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Renderer : Component
    {
        internal extern int sortingGroupID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal extern int sortingGroupOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}

namespace OrvexEngine.Rendering
{
    public sealed partial class SortingGroup : Behaviour
    {
        public extern string sortingLayerName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal extern int sortingGroupID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal extern int sortingGroupOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal extern int index
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
