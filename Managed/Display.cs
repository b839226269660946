// The displays a player can draw to, numbered from 0: their system and
// rendering sizes, activation and window placement. The list is rebuilt by
// the engine (RecreateDisplayList) once the scripting runtime is up. The
// engine implements the calls natively ("OrvexEngine.Display::<method>");
// an index beyond the engine's list leaves the sizes as they were.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public class Display
    {
        internal int nativeDisplay;

        public static Display[] displays = new Display[] { new Display(0) };
        static Display s_MainDisplay = displays[0];

        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        internal Display(int index) { nativeDisplay = index; }

        public static Display main { get { return s_MainDisplay; } }

        public int systemWidth { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return w; } }
        public int systemHeight { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return h; } }
        public int renderingWidth { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; } }
        public int renderingHeight { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; } }
        public bool active { get { return GetActiveImp(nativeDisplay); } }
        // The display's own buffers: the player keeps none apart from the
        // screen's, so both are the screen's (no render texture, no surface).
        public RenderBuffer colorBuffer { get { return Buffers(true); } }
        public RenderBuffer depthBuffer { get { return Buffers(false); } }

        RenderBuffer Buffers(bool color)
        {
            IntPtr colorSurface = IntPtr.Zero, depthSurface = IntPtr.Zero;
            GetRenderingBuffersImpl(nativeDisplay, out colorSurface, out depthSurface);
            var buffer = new RenderBuffer();
            buffer.m_BufferPtr = color ? colorSurface : depthSurface;
            return buffer;
        }

        public void Activate() { ActivateDisplayImpl(nativeDisplay, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate)
        {
            ActivateDisplayImpl(nativeDisplay, width, height, refreshRate);
        }
        public void SetParams(int width, int height, int x, int y)
        {
            SetParamsImpl(nativeDisplay, width, height, x, y);
        }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(nativeDisplay, w, h); }

        // The display under a screen position, with the position relative to
        // it (x, y and the display's index); 0 and the position as given when
        // no active display holds it.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = (int)inputMouseCoordinates.x, ry = (int)inputMouseCoordinates.y;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            return new Vector3(rx, ry, display);
        }

        // Called by the engine with the indices of its displays.
        static void RecreateDisplayList(int[] nativeDisplay)
        {
            displays = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                displays[i] = new Display(nativeDisplay[i]);
            if (displays.Length == 0)
                displays = new Display[] { new Display(0) };
            s_MainDisplay = displays[0];
        }

        static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetSystemExtImpl(int display, out int width, out int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingExtImpl(int display, out int width, out int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingBuffersImpl(int display, out IntPtr color, out IntPtr depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetRenderingResolutionImpl(int display, int w, int h);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ActivateDisplayImpl(int display, int width, int height, int refreshRate);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetParamsImpl(int display, int width, int height, int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetActiveImp(int display);
    }
}
