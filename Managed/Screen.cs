// The screen as scripts see it: its size, dpi and resolutions, the
// full-screen state and resolution requests (applied by the player between
// frames), the autorotation choices, orientation and sleep timeout; and the
// render buffers' load and store actions with their native pointers.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int refreshRate { get { return m_RefreshRate; } set { m_RefreshRate = value; } }

        public override string ToString()
        {
            return width + " x " + height + " @ " + refreshRate + "Hz";
        }
    }

    public enum ScreenOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5,
    }

    public sealed class Screen
    {
        public static extern Resolution[] resolutions { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Resolution currentResolution
        {
            get { Resolution value; get_currentResolution(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_currentResolution(out Resolution value);

        // A request the player applies before the next frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
        public static void SetResolution(int width, int height, bool fullscreen)
        {
            SetResolution(width, height, fullscreen, 0);
        }

        public static extern int width { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int height { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float dpi { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Setting the current (or already requested) state asks for nothing.
        public static extern bool fullScreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToPortrait
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToPortraitUpsideDown
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToLandscapeLeft
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToLandscapeRight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern ScreenOrientation orientation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int sleepTimeout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    internal static class RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetLoadAction(IntPtr bufferPtr);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetLoadAction(IntPtr bufferPtr, int action);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetStoreAction(IntPtr bufferPtr);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetStoreAction(IntPtr bufferPtr, int action);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeRenderBufferPtr(IntPtr bufferPtr, out IntPtr value);

        internal static IntPtr GetNativeRenderBufferPtr(IntPtr bufferPtr)
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeRenderBufferPtr(bufferPtr, out value);
            return value;
        }
    }

    // The surface's actions as the next render-target switch takes them.
    public partial struct RenderBuffer
    {
        internal Rendering.RenderBufferLoadAction loadAction
        {
            get { return (Rendering.RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(m_BufferPtr); }
            set { RenderBufferHelper.SetLoadAction(m_BufferPtr, (int)value); }
        }
        internal Rendering.RenderBufferStoreAction storeAction
        {
            get { return (Rendering.RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(m_BufferPtr); }
            set { RenderBufferHelper.SetStoreAction(m_BufferPtr, (int)value); }
        }
        public IntPtr GetNativeRenderBufferPtr() { return RenderBufferHelper.GetNativeRenderBufferPtr(m_BufferPtr); }
    }
}
