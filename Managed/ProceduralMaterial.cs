// Procedural materials: materials whose textures are rendered from a
// procedural package. Scripts read and set the package's inputs by name
// (or label), rebuild the textures, store and apply presets and read the
// generated textures' pixels.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum ProceduralProcessorUsage
    {
        Unsupported = 0,
        One = 1,
        Half = 2,
        All = 3,
    }

    public enum ProceduralCacheSize
    {
        Tiny = 0,
        Medium = 1,
        Heavy = 2,
        NoLimit = 3,
        None = 4,
    }

    public enum ProceduralLoadingBehavior
    {
        DoNothing = 0,
        Generate = 1,
        BakeAndKeep = 2,
        BakeAndDiscard = 3,
        Cache = 4,
        DoNothingAndCache = 5,
    }

    public enum ProceduralPropertyType
    {
        Boolean = 0,
        Float = 1,
        Vector2 = 2,
        Vector3 = 3,
        Vector4 = 4,
        Color3 = 5,
        Color4 = 6,
        Enum = 7,
        Texture = 8,
    }

    public enum ProceduralOutputType
    {
        Unknown = 0,
        Diffuse = 1,
        Normal = 2,
        Height = 3,
        Emissive = 4,
        Specular = 5,
        Opacity = 6,
        Smoothness = 7,
        AmbientOcclusion = 8,
        DetailMask = 9,
        Metallic = 10,
        Roughness = 11,
    }

    public sealed partial class ProceduralPropertyDescription
    {
        public string name;
        public string label;
        public string group;
        public ProceduralPropertyType type;
        public bool hasRange;
        public float minimum;
        public float maximum;
        public float step;
        public string[] enumOptions;
        public string[] componentLabels;
    }

    public sealed partial class ProceduralMaterial : Material
    {
        internal ProceduralMaterial() : base((Material)null) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ProceduralPropertyDescription[] GetProceduralPropertyDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasProceduralProperty(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsProceduralPropertyVisible(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetProceduralBoolean(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetProceduralBoolean(string inputName, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetProceduralFloat(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetProceduralFloat(string inputName, float value);

        public Vector4 GetProceduralVector(string inputName)
        {
            Vector4 value;
            INTERNAL_CALL_GetProceduralVector(this, inputName, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetProceduralVector(ProceduralMaterial self, string inputName,
                                                             out Vector4 value);
        public void SetProceduralVector(string inputName, Vector4 value)
        {
            INTERNAL_CALL_SetProceduralVector(this, inputName, ref value);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetProceduralVector(ProceduralMaterial self, string inputName,
                                                             ref Vector4 value);

        public Color GetProceduralColor(string inputName)
        {
            Color value;
            INTERNAL_CALL_GetProceduralColor(this, inputName, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetProceduralColor(ProceduralMaterial self, string inputName, out Color value);
        public void SetProceduralColor(string inputName, Color value)
        {
            INTERNAL_CALL_SetProceduralColor(this, inputName, ref value);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetProceduralColor(ProceduralMaterial self, string inputName, ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetProceduralEnum(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetProceduralEnum(string inputName, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Texture2D GetProceduralTexture(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetProceduralTexture(string inputName, Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsProceduralPropertyCached(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CacheProceduralProperty(string inputName, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearCache();

        public extern ProceduralCacheSize cacheSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int animationUpdateRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RebuildTextures();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RebuildTexturesImmediately();

        public extern bool isProcessing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isCachedDataAvailable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isLoadTimeGenerated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ProceduralLoadingBehavior loadingBehavior
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern string preset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ProceduralTexture GetGeneratedTexture(string textureName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Texture[] GetGeneratedTextures();

        public extern bool isReadable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void FreezeAndReleaseSourceData();

        public extern bool isFrozen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool isSupported
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StopRebuilds();

        public static extern ProceduralProcessorUsage substanceProcessorUsage
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class ProceduralTexture : Texture
    {
        internal ProceduralTexture() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ProceduralOutputType GetProceduralOutputType();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern ProceduralMaterial GetProceduralMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasBeenGenerated();

        public extern bool hasAlpha
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int format
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32();
    }
}
