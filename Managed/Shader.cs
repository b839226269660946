// Shaders, materials and shader variant collections as scripts use them.
// Values are set and read by property identifier (Shader.PropertyToID);
// the name overloads look the identifier up first. Colours and vectors
// cross as four floats and share one store. The global values, keywords,
// levels of detail and render pipeline name are the Shader class's statics.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    // How a material's emission takes part in global illumination.
    [Flags]
    public enum MaterialGlobalIlluminationFlags
    {
        None = 0,
        RealtimeEmissive = 1,
        BakedEmissive = 2,
        AnyEmissive = 3,
        EmissiveIsBlack = 4,
    }

    public partial class Shader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PropertyToID(string name);
        // A shader of the built-in resources by resource name; null when none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader FindBuiltin(string name);
        // A shader the game's data lists under this name; null when none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader Find(string name);
        // Draws every variant of every loaded shader once and logs a summary.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WarmupAllShaders();

        public extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int maximumLOD
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int globalMaximumLOD
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern int disableBatching { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string globalRenderPipeline
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The global keyword set (256 keywords at most).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsKeywordEnabled(string keyword);

        // The global values every material falls back to.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalFloatImpl(int name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalIntImpl(int name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalVectorImpl(int name, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalColorImpl(int name, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalMatrixImpl(int name, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalTextureImpl(int name, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalBuffer(int nameID, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetGlobalFloatImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetGlobalIntImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalVectorImpl(int name, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalColorImpl(int name, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalMatrixImpl(int name, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Texture GetGlobalTextureImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Array ExtractArrayFromList(object list);

        public static void SetGlobalFloat(int nameID, float value) { SetGlobalFloatImpl(nameID, value); }
        public static void SetGlobalFloat(string name, float value) { SetGlobalFloatImpl(PropertyToID(name), value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalIntImpl(nameID, value); }
        public static void SetGlobalInt(string name, int value) { SetGlobalIntImpl(PropertyToID(name), value); }
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVectorImpl(nameID, ref value); }
        public static void SetGlobalVector(string name, Vector4 value) { SetGlobalVector(PropertyToID(name), value); }
        public static void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColorImpl(nameID, ref value); }
        public static void SetGlobalColor(string name, Color value) { SetGlobalColor(PropertyToID(name), value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrixImpl(nameID, ref value); }
        public static void SetGlobalMatrix(string name, Matrix4x4 value) { SetGlobalMatrix(PropertyToID(name), value); }
        public static void SetGlobalTexture(int nameID, Texture value) { SetGlobalTextureImpl(nameID, value); }
        public static void SetGlobalTexture(string name, Texture value) { SetGlobalTextureImpl(PropertyToID(name), value); }
        public static void SetGlobalBuffer(string name, ComputeBuffer buffer) { SetGlobalBuffer(PropertyToID(name), buffer); }
        // Names never set read 0, the zero vector, the identity and null.
        public static float GetGlobalFloat(int nameID) { return GetGlobalFloatImpl(nameID); }
        public static float GetGlobalFloat(string name) { return GetGlobalFloatImpl(PropertyToID(name)); }
        public static int GetGlobalInt(int nameID) { return GetGlobalIntImpl(nameID); }
        public static int GetGlobalInt(string name) { return GetGlobalIntImpl(PropertyToID(name)); }
        public static Vector4 GetGlobalVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetGlobalVectorImpl(nameID, out value);
            return value;
        }
        public static Vector4 GetGlobalVector(string name) { return GetGlobalVector(PropertyToID(name)); }
        public static Color GetGlobalColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetGlobalColorImpl(nameID, out value);
            return value;
        }
        public static Color GetGlobalColor(string name) { return GetGlobalColor(PropertyToID(name)); }
        public static Matrix4x4 GetGlobalMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetGlobalMatrixImpl(nameID, out value);
            return value;
        }
        public static Matrix4x4 GetGlobalMatrix(string name) { return GetGlobalMatrix(PropertyToID(name)); }
        public static Texture GetGlobalTexture(int nameID) { return GetGlobalTextureImpl(nameID); }
        public static Texture GetGlobalTexture(string name) { return GetGlobalTextureImpl(PropertyToID(name)); }
    }

    public partial class Material : Object
    {
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }
        // Shader text is no longer compiled: an error is logged and the
        // material gets the error shader.
        public Material(string contents) { Internal_CreateWithString(this, contents); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithString(Material self, string contents);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithShader(Material self, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithMaterial(Material self, Material source);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatImpl(int name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntImpl(int name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColorImpl(Material self, int name, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetColorImpl(Material self, int name, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTextureImpl(int name, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture GetTextureImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasProperty(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVectorImpl(Material self, int name, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetVectorImpl(Material self, int name, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Array ExtractArrayFromList(object list);

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public void SetInt(string name, int value) { SetIntImpl(Shader.PropertyToID(name), value); }
        public void SetInt(int nameID, int value) { SetIntImpl(nameID, value); }
        public int GetInt(string name) { return GetIntImpl(Shader.PropertyToID(name)); }
        public int GetInt(int nameID) { return GetIntImpl(nameID); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Color GetColor(int nameID)
        {
            Color value;
            INTERNAL_CALL_GetColorImpl(this, nameID, out value);
            return value;
        }
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetVectorImpl(this, nameID, out value);
            return value;
        }
        public void SetTexture(string name, Texture value) { SetTextureImpl(Shader.PropertyToID(name), value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public Texture GetTexture(string name) { return GetTextureImpl(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrixImpl(Material self, int name, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrixImpl(Material self, int name, out Matrix4x4 value);
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetMatrixImpl(this, nameID, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBufferImpl(int name, ComputeBuffer value);
        public void SetBuffer(string name, ComputeBuffer value) { SetBufferImpl(Shader.PropertyToID(name), value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTextureOffsetImpl(Material self, int name, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTextureScaleImpl(Material self, int name, ref Vector2 scale);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTextureScaleAndOffsetImpl(Material self, int name, out Vector4 value);
        public void SetTextureOffset(string name, Vector2 value) { SetTextureOffset(Shader.PropertyToID(name), value); }
        public void SetTextureOffset(int nameID, Vector2 value)
        {
            INTERNAL_CALL_SetTextureOffsetImpl(this, nameID, ref value);
        }
        public void SetTextureScale(string name, Vector2 value) { SetTextureScale(Shader.PropertyToID(name), value); }
        public void SetTextureScale(int nameID, Vector2 value)
        {
            INTERNAL_CALL_SetTextureScaleImpl(this, nameID, ref value);
        }
        // (scale x, scale y, offset x, offset y).
        Vector4 GetTextureScaleAndOffset(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetTextureScaleAndOffsetImpl(this, nameID, out value);
            return value;
        }
        public Vector2 GetTextureOffset(string name) { return GetTextureOffset(Shader.PropertyToID(name)); }
        public Vector2 GetTextureOffset(int nameID)
        {
            Vector4 st = GetTextureScaleAndOffset(nameID);
            return new Vector2(st.z, st.w);
        }
        public Vector2 GetTextureScale(string name) { return GetTextureScale(Shader.PropertyToID(name)); }
        public Vector2 GetTextureScale(int nameID)
        {
            Vector4 st = GetTextureScaleAndOffset(nameID);
            return new Vector2(st.x, st.y);
        }

        public extern MaterialGlobalIlluminationFlags globalIlluminationFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enableInstancing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public bool HasProperty(string name) { return HasProperty(Shader.PropertyToID(name)); }

        public Color color
        {
            get { return GetColor("_Color"); }
            set { SetColor("_Color", value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsKeywordEnabled(string keyword);

        public extern string[] shaderKeywords
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetOverrideTag(string tag, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetShaderPassEnabled(string passName, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetShaderPassEnabled(string passName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int FindPass(string passName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetPassName(int pass);

        public extern int renderQueue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Shader shader
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int passCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPass(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyPropertiesFromMaterial(Material source);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Lerp(Material start, Material end, float t);
    }

    public partial class ShaderVariantCollection : Object
    {
        public struct ShaderVariant
        {
            public Shader shader;
            public int passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, int passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }
            // Checks nothing in the player.
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void Internal_CheckVariant(Shader shader, int passType, string[] keywords);
        }

        public ShaderVariantCollection() { Internal_Create(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(ShaderVariantCollection self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool AddInternal(Shader shader, int passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool RemoveInternal(Shader shader, int passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool ContainsInternal(Shader shader, int passType, string[] keywords);

        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant)
        {
            return RemoveInternal(variant.shader, variant.passType, variant.keywords);
        }
        public bool Contains(ShaderVariant variant)
        {
            return ContainsInternal(variant.shader, variant.passType, variant.keywords);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
        public extern int shaderCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int variantCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isWarmedUp
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // Draws each listed variant once so its programs exist; once until
        // the next change.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void WarmUp();
    }
}
