// Scenes as scripts see them: a scene is its handle, 0 for none.
using System.Runtime.InteropServices;

namespace OrvexEngine.SceneManagement
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Scene
    {
#pragma warning disable 649
        int m_Handle;
#pragma warning restore 649

        public int handle { get { return m_Handle; } }
    }
}
