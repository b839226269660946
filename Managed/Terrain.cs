// The terrains of the scripts: the Terrain component that places a
// TerrainData in the scene with its rendering settings, the static
// TerrainExtensions, a tree object's Tree, and the TerrainCollider of a
// terrain's height field and trees. The engine implements the calls natively
// ("OrvexEngine.<class>::<member>").
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using OrvexEngine.Rendering;

namespace OrvexEngine
{
    [Flags]
    public enum TerrainRenderFlags
    {
        heightmap = 1,
        trees = 2,
        details = 4,
        all = heightmap | trees | details,
    }

    [Flags]
    public enum TerrainChangedFlags
    {
        Heightmap = 1,
        TreeInstances = 2,
        DelayedHeightmapUpdate = 4,
        FlushEverythingImmediately = 8,
        RemoveDirtyDetailsImmediately = 16,
        WillBeDestroyed = 256,
    }

    public sealed partial class Terrain : Behaviour
    {
        public enum MaterialType
        {
            BuiltInStandard = 0,
            BuiltInLegacyDiffuse = 1,
            BuiltInLegacySpecular = 2,
            Custom = 3,
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern TerrainData GetTerrainDataInternal();

        public extern TerrainData terrainData
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float treeDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float treeBillboardDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float treeCrossFadeLength
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int treeMaximumFullLODCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float detailObjectDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float detailObjectDensity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float heightmapPixelError
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int heightmapMaximumLOD
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float basemapDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int lightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int realtimeLightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lightmapScaleOffset(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_lightmapScaleOffset(ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_realtimeLightmapScaleOffset(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_realtimeLightmapScaleOffset(ref Vector4 value);
        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_lightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }
        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_realtimeLightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }

        public extern bool castShadows
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ReflectionProbeUsage reflectionProbeUsage
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The reflection probes that light the terrain with their weights,
        // into `result` (its array is kept when long enough).
        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetClosestReflectionProbesInternal(List<ReflectionProbeBlendInfo> result);

        public extern MaterialType materialType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Material materialTemplate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_legacySpecular(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_legacySpecular(ref Color value);
        public Color legacySpecular
        {
            get { Color value; INTERNAL_get_legacySpecular(out value); return value; }
            set { INTERNAL_set_legacySpecular(ref value); }
        }

        public extern float legacyShininess
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool drawHeightmap
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool drawTreesAndFoliage
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The terrain's height at the world position's x and z, relative to
        // the terrain's own height.
        public float SampleHeight(Vector3 worldPosition) { return INTERNAL_CALL_SampleHeight(this, ref worldPosition); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_SampleHeight(Terrain self, ref Vector3 worldPosition);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ApplyDelayedHeightmapModification();

        public void AddTreeInstance(TreeInstance instance) { INTERNAL_CALL_AddTreeInstance(this, ref instance); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddTreeInstance(Terrain self, ref TreeInstance instance);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetNeighbors(Terrain left, Terrain top, Terrain right, Terrain bottom);

        public extern float treeLODBiasMultiplier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool collectDetailPatches
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern TerrainRenderFlags editorRenderFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 GetPosition() { Vector3 value; INTERNAL_CALL_GetPosition(this, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPosition(Terrain self, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Flush();

        internal void RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RemoveTrees(Terrain self, ref Vector2 position, float radius, int prototypeIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSplatMaterialPropertyBlock(MaterialPropertyBlock properties);

        public void GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest)
        {
            Internal_GetSplatMaterialPropertyBlock(dest);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest);

        public static extern Terrain activeTerrain
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern Terrain[] activeTerrains
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreateTerrainGameObject(TerrainData assignTerrain);
    }

    public static partial class TerrainExtensions
    {
        // The terrain's materials go to the realtime GI solver again for the
        // whole terrain or a uv rectangle (nothing without realtime GI).
        public static void UpdateGIMaterials(this Terrain terrain)
        {
            UpdateGIMaterialsForTerrain(terrain, new Vector4(0, 0, 1, 1));
        }
        public static void UpdateGIMaterials(this Terrain terrain, int x, int y, int width, int height)
        {
            if (terrain.terrainData == null)
                throw new ArgumentException("Invalid terrainData.");
            float resolution = terrain.terrainData.alphamapResolution;
            UpdateGIMaterialsForTerrain(terrain, new Vector4(x / resolution, y / resolution, width / resolution,
                                                             height / resolution));
        }
        internal static void UpdateGIMaterialsForTerrain(Terrain terrain, Vector4 uvBounds)
        {
            INTERNAL_CALL_UpdateGIMaterialsForTerrain(terrain, ref uvBounds);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_UpdateGIMaterialsForTerrain(Terrain terrain, ref Vector4 uvBounds);
    }

    // A tree object's component: its wind asset drives the tree's wind. The
    // player keeps no editable tree data, so data reads null.
    public sealed partial class Tree : Component
    {
        public extern ScriptableObject data
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool hasSpeedTreeWind
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed partial class TerrainCollider : Collider
    {
        public extern TerrainData terrainData
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
