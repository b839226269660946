// The terrain data asset of the scripts: a terrain's heightmap, splat
// layers with their alphamaps, detail layers and trees, with the records the
// engine copies field by field (TreeInstance, TreePrototype, SplatPrototype,
// DetailPrototype). The wrappers pass every array's sizes to the engine,
// which checks them against what it reads; the resolution setters keep to
// the engine's limits. The engine implements the calls natively
// ("OrvexEngine.<class>::<member>").
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum DetailRenderMode
    {
        GrassBillboard = 0,
        VertexLit = 1,
        Grass = 2,
    }

    // The engine's tree record: 40 bytes, the camera distance last.
    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        internal float temporaryDistance;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
        internal GameObject m_Prefab;
        internal float m_BendFactor;

        public GameObject prefab { get { return m_Prefab; } set { m_Prefab = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class SplatPrototype
    {
        internal Texture2D m_Texture;
        internal Texture2D m_NormalMap;
        internal Vector2 m_TileSize = new Vector2(15, 15);
        internal Vector2 m_TileOffset = new Vector2(0, 0);
        internal Vector4 m_SpecularMetallic = new Vector4(0, 0, 0, 0);
        internal float m_Smoothness = 0.0f;

        public Texture2D texture { get { return m_Texture; } set { m_Texture = value; } }
        public Texture2D normalMap { get { return m_NormalMap; } set { m_NormalMap = value; } }
        public Vector2 tileSize { get { return m_TileSize; } set { m_TileSize = value; } }
        public Vector2 tileOffset { get { return m_TileOffset; } set { m_TileOffset = value; } }
        public Color specular
        {
            get { return new Color(m_SpecularMetallic.x, m_SpecularMetallic.y, m_SpecularMetallic.z); }
            set { m_SpecularMetallic.x = value.r; m_SpecularMetallic.y = value.g; m_SpecularMetallic.z = value.b; }
        }
        public float metallic { get { return m_SpecularMetallic.w; } set { m_SpecularMetallic.w = value; } }
        public float smoothness { get { return m_Smoothness; } set { m_Smoothness = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
        internal GameObject m_Prototype = null;
        internal Texture2D m_PrototypeTexture = null;
        internal Color m_HealthyColor = new Color(67 / 255F, 249 / 255F, 42 / 255F, 1);
        internal Color m_DryColor = new Color(205 / 255.0F, 188 / 255.0F, 26 / 255.0F, 1.0F);
        internal float m_MinWidth = 1.0F;
        internal float m_MaxWidth = 2.0F;
        internal float m_MinHeight = 1F;
        internal float m_MaxHeight = 2F;
        internal float m_NoiseSpread = 0.1F;
        internal float m_BendFactor = 0.1F;
        internal int m_RenderMode = 2;
        internal int m_UsePrototypeMesh = 0;

        public GameObject prototype { get { return m_Prototype; } set { m_Prototype = value; } }
        public Texture2D prototypeTexture { get { return m_PrototypeTexture; } set { m_PrototypeTexture = value; } }
        public float minWidth { get { return m_MinWidth; } set { m_MinWidth = value; } }
        public float maxWidth { get { return m_MaxWidth; } set { m_MaxWidth = value; } }
        public float minHeight { get { return m_MinHeight; } set { m_MinHeight = value; } }
        public float maxHeight { get { return m_MaxHeight; } set { m_MaxHeight = value; } }
        public float noiseSpread { get { return m_NoiseSpread; } set { m_NoiseSpread = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
        public Color healthyColor { get { return m_HealthyColor; } set { m_HealthyColor = value; } }
        public Color dryColor { get { return m_DryColor; } set { m_DryColor = value; } }
        public DetailRenderMode renderMode
        {
            get { return (DetailRenderMode)m_RenderMode; }
            set { m_RenderMode = (int)value; }
        }
        public bool usePrototypeMesh
        {
            get { return m_UsePrototypeMesh != 0; }
            set { m_UsePrototypeMesh = value ? 1 : 0; }
        }
    }

    public sealed partial class TerrainData : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMaximumResolution();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMinimumDetailResolutionPerPatch();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMaximumDetailResolutionPerPatch();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMaximumDetailPatchCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMinimumAlphamapResolution();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMaximumAlphamapResolution();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMinimumBaseMapResolution();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetMaximumBaseMapResolution();

        public TerrainData() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(TerrainData data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool HasUser(GameObject user);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void AddUser(GameObject user);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RemoveUser(GameObject user);

        // --- heightmap ---
        public extern int heightmapWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int heightmapHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public int heightmapResolution
        {
            get { return Internal_heightmapResolution; }
            set { Internal_heightmapResolution = Math.Min(Math.Max(value, 0), Internal_GetMaximumResolution()); }
        }
        extern int Internal_heightmapResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_heightmapScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_size(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
        public Vector3 heightmapScale { get { Vector3 value; INTERNAL_get_heightmapScale(out value); return value; } }
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }

        public extern float thickness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetHeight(int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetInterpolatedHeight(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float[,] GetHeights(int xBase, int yBase, int width, int height);

        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new NullReferenceException();
            Internal_SetHeights(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetHeights(int xBase, int yBase, int width, int height, float[,] heights);

        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new NullReferenceException();
            Internal_SetHeightsDelayLOD(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetHeightsDelayLOD(int xBase, int yBase, int width, int height, float[,] heights);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetSteepness(float x, float y);

        public Vector3 GetInterpolatedNormal(float x, float y)
        {
            Vector3 value;
            INTERNAL_CALL_GetInterpolatedNormal(this, x, y, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetInterpolatedNormal(TerrainData self, float x, float y, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetAdjustedSize(int size);

        // --- details ---
        public extern float wavingGrassStrength
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float wavingGrassAmount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float wavingGrassSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_wavingGrassTint(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_wavingGrassTint(ref Color value);
        public Color wavingGrassTint
        {
            get { Color value; INTERNAL_get_wavingGrassTint(out value); return value; }
            set { INTERNAL_set_wavingGrassTint(ref value); }
        }

        public extern int detailWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void SetDetailResolution(int detailResolution, int resolutionPerPatch)
        {
            if (detailResolution < 0)
                throw new ArgumentException("Detail resolution must not be negative.", "detailResolution");
            if (resolutionPerPatch < Internal_GetMinimumDetailResolutionPerPatch() ||
                resolutionPerPatch > Internal_GetMaximumDetailResolutionPerPatch())
                throw new ArgumentException("Resolution per patch must be between " +
                                            Internal_GetMinimumDetailResolutionPerPatch() + " and " +
                                            Internal_GetMaximumDetailResolutionPerPatch() + ".", "resolutionPerPatch");
            int patchCount = detailResolution / resolutionPerPatch;
            if (patchCount > Internal_GetMaximumDetailPatchCount())
                throw new ArgumentException("Patch count (detailResolution / resolutionPerPatch) must be less than " +
                                            Internal_GetMaximumDetailPatchCount() + ".", "patchCount");
            Internal_SetDetailResolution(patchCount, resolutionPerPatch);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetDetailResolution(int patchCount, int resolutionPerPatch);

        public extern int detailResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern int detailResolutionPerPatch { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void ResetDirtyDetails();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RefreshPrototypes();

        public extern DetailPrototype[] detailPrototypes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[] GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[,] GetDetailLayer(int xBase, int yBase, int width, int height, int layer);

        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            if (details == null)
                throw new NullReferenceException();
            Internal_SetDetailLayer(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetDetailLayer(int xBase, int yBase, int totalWidth, int totalHeight, int detailIndex,
                                            int[,] data);

        // --- trees ---
        public extern TreeInstance[] treeInstances
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public TreeInstance GetTreeInstance(int index)
        {
            TreeInstance value;
            INTERNAL_CALL_GetTreeInstance(this, index, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTreeInstance(TerrainData self, int index, out TreeInstance value);

        public void SetTreeInstance(int index, TreeInstance instance)
        {
            INTERNAL_CALL_SetTreeInstance(this, index, ref instance);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTreeInstance(TerrainData self, int index, ref TreeInstance instance);

        public extern int treeInstanceCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern TreePrototype[] treePrototypes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RemoveTreePrototype(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RecalculateTreePositions();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RemoveDetailPrototype(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool NeedUpgradeScaledTreePrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void UpgradeScaledTreePrototype();

        // --- splat layers ---
        public extern int alphamapLayers { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float[,,] GetAlphamaps(int x, int y, int width, int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float GetAlphamapResolutionInternal();

        public int alphamapResolution
        {
            get { return Internal_alphamapResolution; }
            set
            {
                Internal_alphamapResolution = Math.Min(Math.Max(value, Internal_GetMinimumAlphamapResolution()),
                                                       Internal_GetMaximumAlphamapResolution());
            }
        }
        extern int Internal_alphamapResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public int alphamapWidth { get { return alphamapResolution; } }
        public int alphamapHeight { get { return alphamapResolution; } }

        public int baseMapResolution
        {
            get { return Internal_baseMapResolution; }
            set
            {
                Internal_baseMapResolution = Math.Min(Math.Max(value, Internal_GetMinimumBaseMapResolution()),
                                                      Internal_GetMaximumBaseMapResolution());
            }
        }
        extern int Internal_baseMapResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            if (map == null)
                throw new NullReferenceException();
            if (map.GetLength(2) != alphamapLayers)
                throw new Exception("Float array size wrong (layers should be " + alphamapLayers + ")");
            Internal_SetAlphamaps(x, y, map.GetLength(1), map.GetLength(0), map);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetAlphamaps(int x, int y, int width, int height, float[,,] map);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void RecalculateBasemapIfDirty();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetBasemapDirty(bool dirty);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D GetAlphamapTexture(int index);
        extern int alphamapTextureCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Texture2D[] alphamapTextures
        {
            get
            {
                Texture2D[] textures = new Texture2D[alphamapTextureCount];
                for (int i = 0; i < textures.Length; ++i)
                    textures[i] = GetAlphamapTexture(i);
                return textures;
            }
        }

        public extern SplatPrototype[] splatPrototypes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool AddTree(ref TreeInstance tree);

        internal int RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            return INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_RemoveTrees(TerrainData self, ref Vector2 position, float radius,
                                                    int prototypeIndex);
    }
}
