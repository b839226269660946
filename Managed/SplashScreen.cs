// The start-up splash screen from scripts: restart the sequence, draw one
// frame of it (the background cleared while the logos still show) and ask
// whether it has finished.
using System.Runtime.CompilerServices;

namespace OrvexEngine.Rendering
{
    public static class SplashScreen
    {
        public static extern bool isFinished
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Draw();
    }
}
