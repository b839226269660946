// The mesh of a game object and the renderer that draws it. sharedMesh is
// the mesh as set; mesh is the filter's own copy, made on first read.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Renderer : Component {}

    public sealed partial class MeshFilter : Component
    {
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Mesh mesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class MeshRenderer : Renderer
    {
        public extern Mesh additionalVertexStreams
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
