// A camera's own skybox: the material this camera draws as its sky in place
// of the scene's skybox while the component is enabled.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class Skybox : Behaviour
    {
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
