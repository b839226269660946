// The textures whose pictures come from a video: MovieTexture (a legacy
// movie, made by a download: WWW.movie) and WebCamTexture (a capture
// device, with the size and frame rate asked for). Play, Pause and Stop
// drive either; a webcam's pixels can be read while it runs and is
// readable. WebCamTexture.devices lists the capture devices and the
// registered providers.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public sealed class MovieTexture : Texture
    {
        public void Play() { INTERNAL_CALL_Play(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Play(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Stop(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Pause(MovieTexture self);

        public extern AudioClip audioClip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isReadyToPlay { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Seconds.
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // One capture device (or provider) of WebCamTexture.devices.
    [StructLayout(LayoutKind.Sequential)]
    public struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name { get { return m_Name; } }
        public bool isFrontFacing { get { return (m_Flags & 1) == 1; } }
    }

    public sealed class WebCamTexture : Texture
    {
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
        }
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight)
            : this(deviceName, requestedWidth, requestedHeight, 0) {}
        public WebCamTexture(string deviceName) : this(deviceName, 0, 0, 0) {}
        public WebCamTexture(int requestedWidth, int requestedHeight, int requestedFPS)
            : this("", requestedWidth, requestedHeight, requestedFPS) {}
        public WebCamTexture(int requestedWidth, int requestedHeight) : this("", requestedWidth, requestedHeight, 0) {}
        public WebCamTexture() : this("", 0, 0, 0) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWebCamTexture(WebCamTexture self, string device, int requestedWidth,
                                                        int requestedHeight, int requestedFPS);

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Play(WebCamTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Pause(WebCamTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Stop(WebCamTexture self);

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The device asked for, else the first listed, else "no camera available.".
        public extern string deviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float requestedFPS
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int requestedWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int requestedHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern WebCamDevice[] devices { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // (0, 0, 0, 0) when the camera does not run or cannot be read.
        public Color GetPixel(int x, int y)
        {
            Color color;
            INTERNAL_CALL_GetPixel(this, x, y, out color);
            return color;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixel(WebCamTexture self, int x, int y, out Color color);

        public Color[] GetPixels() { return GetPixels(0, 0, width, height); }
        // Null when width x height does not fit 32 bits.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight);
        public Color32[] GetPixels32() { return GetPixels32(null); }
        // Null when the array's length is not width x height.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(Color32[] colors);

        public extern int videoRotationAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool videoVerticallyMirrored { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool didUpdateThisFrame { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
