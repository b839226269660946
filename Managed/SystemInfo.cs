// What scripts learn of the machine and the graphics device. The engine
// answers every property natively ("OrvexEngine.SystemInfo::get_<name>"),
// reading the value anew on each call; the enumerations hold the engine's
// numbers.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum BatteryStatus
    {
        Unknown = 0,
        Charging = 1,
        Discharging = 2,
        Full = 4,
    }

    public enum OperatingSystemFamily
    {
        Other = 0,
        Windows = 2,
    }

    public enum DeviceType
    {
        Unknown = 0,
        Handheld = 1,
        Console = 2,
        Desktop = 3,
    }

    // The renderer of the current device.
    public enum GraphicsDeviceType
    {
        Direct3D9 = 1,
        Direct3D11 = 2,
        Null = 4,
        OpenGLES2 = 8,
        OpenGLES3 = 11,
        OpenGLCore = 17,
        Direct3D12 = 18,
        Vulkan = 21,
    }

    public sealed class SystemInfo
    {
        public static extern float batteryLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern BatteryStatus batteryStatus
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string operatingSystem
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern OperatingSystemFamily operatingSystemFamily
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string processorType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string deviceUniqueIdentifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string deviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string deviceModel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern DeviceType deviceType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsAudio
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string graphicsDeviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string graphicsDeviceVendor
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern string graphicsDeviceVersion
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int graphicsDeviceID
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int graphicsDeviceVendorID
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern GraphicsDeviceType graphicsDeviceType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool graphicsUVStartsAtTop
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int graphicsShaderLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool graphicsMultiThreaded
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsShadows
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsRawShadowDepthSampling
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        // A desktop player has none of these sensors.
        public static extern bool supportsAccelerometer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsGyroscope
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsLocationService
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsVibration
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsMotionVectors
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsRenderToCubemap
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsImageEffects
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supports3DTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supports2DArrayTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supports3DRenderTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsCubemapArrayTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int copyTextureSupport
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsComputeShaders
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsInstancing
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool supportsSparseTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int supportedRenderTargetCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool usesReversedZBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int npotSupport
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int maxTextureSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int maxCubemapSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern int maxRenderTextureSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Render-texture formats 0 to 23 and texture formats 1 to 61; any
        // other number throws ArgumentException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsRenderTextureFormat(int format);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsTextureFormat(int format);
    }
}
