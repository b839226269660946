// The game script of the terrain check: it makes a TerrainData from script
// (33 x 33 samples from a formula over 64 x 10 x 64), a terrain game object
// with its collider, casts rays down at twenty points (before and after an
// edit of a 9 x 9 rectangle), fills a detail layer, plants 65 trees of a
// box-collider prefab and casts a ray at each, and calls the terrain
// methods that refuse their arguments. It prints one "name: value" line per
// result, then "Done".
using System;
using System.Reflection;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace TerrainCheck
{
    public class TerrainScript : MonoBehaviour
    {
        bool done;

        // The points in terrain units (0..1), the same list as the check's.
        static readonly float[] U = { 0.1015625f, 0.046875f, 0.3125f, 0.296875f, 0.5234375f, 0.46875f, 0.6640625f,
                                      0.2109375f, 0.8125f, 0.3984375f, 0f, 0.5f, 1f, 0.359375f, 0f, 1f, 0.9921875f,
                                      0.0078125f, 0.25f, 0.90625f };
        static readonly float[] V = { 0.046875f, 0.1015625f, 0.296875f, 0.3125f, 0.46875f, 0.5234375f, 0.2109375f,
                                      0.6640625f, 0.3984375f, 0.8125f, 0.5f, 0f, 0.359375f, 1f, 0f, 1f, 0.0078125f,
                                      0.9921875f, 0.75f, 0.9296875f };

        static string R(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        static object Private(Type type, string name, object target, params object[] args)
        {
            MethodInfo method = type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Public |
                                                     BindingFlags.Static | BindingFlags.Instance);
            return method.Invoke(target, args);
        }

        static string Failure(Action call)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                string type = e.GetType().Name.Replace("Exception", "");
                ArgumentOutOfRangeException range = e as ArgumentOutOfRangeException;
                return type + ": " + (range != null ? range.ParamName : e.Message);
            }
        }

        void Rays(string name, Terrain terrain)
        {
            Vector3 origin = terrain.GetPosition();
            for (int i = 0; i < U.Length; ++i)
            {
                Vector3 above = new Vector3(origin.x + 64 * U[i], 50, origin.z + 64 * V[i]);
                RaycastHit hit;
                bool struck = Physics.Raycast(above, new Vector3(0, -1, 0), out hit, 200);
                Print(name + " " + i, struck + " " + R(hit.point.y) + " " + R(terrain.SampleHeight(above) + origin.y) +
                                          " " + R(hit.textureCoord.x) + " " + R(hit.textureCoord.y));
            }
        }

        void Update()
        {
            if (done)
                return;
            done = true;

            TerrainData data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(64, 10, 64);
            float[,] heights = new float[33, 33];
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    heights[y, x] = (x + 2 * y + (x * y) % 4) / 128f;
            data.SetHeights(0, 0, heights);
            Print("heightmap", data.heightmapWidth + " " + data.heightmapHeight + " " + R(data.size.y));

            GameObject terrainObject = Terrain.CreateTerrainGameObject(data);
            terrainObject.transform.position = new Vector3(3, -2, 5);
            Terrain terrain = terrainObject.GetComponent<Terrain>();
            TerrainCollider collider = terrainObject.GetComponent<TerrainCollider>();
            Print("collider", (collider != null) + " " + ReferenceEquals(collider.terrainData, data) + " " +
                              ReferenceEquals(terrain.terrainData, data));
            Rays("ray", terrain);

            float[,] block = new float[9, 9];
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 9; ++i)
                    block[j, i] = ((8 + i) + 2 * (4 + j) + 12 + (i * j) % 4) / 128f;
            data.SetHeights(8, 4, block);
            Rays("edited", terrain);

            // Details: one texture prototype, 32 x 32 samples in 4 x 4 patches.
            DetailPrototype grass = new DetailPrototype();
            grass.prototypeTexture = new Texture2D(4, 4);
            grass.renderMode = DetailRenderMode.GrassBillboard;
            data.detailPrototypes = new DetailPrototype[] { grass };
            data.SetDetailResolution(32, 8);
            int[,] layer = new int[32, 32];
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    layer[y, x] = (x < 16 && y < 16) ? (x + 2 * y) % 5 : 0;
            data.SetDetailLayer(0, 0, 0, layer);
            Print("detail size", data.detailWidth + " " + data.detailHeight + " " + data.detailResolution);
            Print("supported", string.Join(" ", Array.ConvertAll(data.GetSupportedLayers(0, 0, 32, 32), v => "" + v)) +
                               " | " + data.GetSupportedLayers(20, 20, 8, 8).Length);
            int[,] read = data.GetDetailLayer(2, 3, 4, 5, 0);
            string cells = "";
            for (int y = 0; y < read.GetLength(0); ++y)
                for (int x = 0; x < read.GetLength(1); ++x)
                    cells += (cells.Length > 0 ? " " : "") + read[y, x];
            Print("detail layer", read.GetLength(0) + "x" + read.GetLength(1) + " " + cells);

            // Trees: a prefab with a box of (1, 4, 1) centred (0, 2, 0), kept
            // out of the scene, and 65 trees on rows of their own.
            GameObject prefab = new GameObject("TreePrefab");
            BoxCollider box = (BoxCollider)prefab.AddComponent("BoxCollider");
            box.size = new Vector3(1, 4, 1);
            box.center = new Vector3(0, 2, 0);
            prefab.SetActive(false);
            TreePrototype prototype = new TreePrototype();
            prototype.prefab = prefab;
            data.treePrototypes = new TreePrototype[] { prototype, prototype };
            for (int i = 0; i < 65; ++i)
            {
                TreeInstance tree = new TreeInstance();
                tree.position = new Vector3(((i * 11) % 13) / 14f + 0.03f, 0, (i + 1) / 67f);
                tree.widthScale = 0.5f + (i % 3) * 0.25f;
                tree.heightScale = 1 + (i % 2) * 0.5f;
                tree.color = new Color32(255, 255, 255, 255);
                tree.lightmapColor = new Color32(255, 255, 255, 255);
                tree.prototypeIndex = 0;
                terrain.AddTreeInstance(tree);
            }
            // The tree colliders are built with the shape: build it again.
            collider.enabled = false;
            collider.enabled = true;
            Print("trees", data.treeInstanceCount + " " + data.treePrototypes.Length);
            Vector3 origin = terrain.GetPosition();
            for (int i = 0; i < data.treeInstanceCount; ++i)
            {
                TreeInstance tree = data.GetTreeInstance(i);
                Vector3 at = new Vector3(origin.x + 64 * tree.position.x, origin.y + 10 * tree.position.y,
                                         origin.z + 64 * tree.position.z);
                Vector3 from = at + new Vector3(-1.5f, 2 * tree.heightScale, 0);
                RaycastHit hit;
                bool struck = Physics.Raycast(from, new Vector3(1, 0, 0), out hit, 3);
                Print("tree " + i, R(tree.position.x) + " " + R(tree.position.y) + " " + R(tree.position.z) + " " +
                                   R(tree.widthScale) + " " + R(tree.heightScale) + " " + struck + " " +
                                   R(hit.point.x) + " " + (struck ? hit.collider.name : "none"));
            }

            // A height edit re-seats the trees; one with its level of detail
            // delayed leaves them.
            float[,] raise = new float[3, 3];
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    raise[y, x] = 0.9f;
            float before = data.GetTreeInstance(0).position.y;
            data.SetHeightsDelayLOD(0, 0, raise);
            float delayed = data.GetTreeInstance(0).position.y;
            data.SetHeights(0, 0, raise);
            Print("reseat", (before == delayed) + " " + (data.GetTreeInstance(0).position.y > delayed));
            terrain.ApplyDelayedHeightmapModification();

            // The calls that refuse their arguments.
            TreeInstance first = data.GetTreeInstance(0);
            TreeInstance other = first;
            other.prototypeIndex = 1;
            Print("tree prototype", Failure(() => data.SetTreeInstance(0, other)));
            other = first;
            other.position = first.position + new Vector3(0, 0.01f, 0);
            Print("tree position", Failure(() => data.SetTreeInstance(0, other)));
            other = first;
            other.color = new Color32(10, 20, 30, 40);
            Print("tree colour", Failure(() => data.SetTreeInstance(0, other)) + " " + data.GetTreeInstance(0).color.g);
            Print("tree index", Failure(() => data.GetTreeInstance(data.treeInstanceCount)));
            Print("null element", Failure(() => data.treePrototypes =
                                                    new TreePrototype[] { prototype, prototype, prototype, null }));
            Print("heights", Failure(() => data.GetHeights(-1, 0, 1, 1)));
            Print("heights past", Failure(() => data.GetHeights(30, 0, 4, 1)));
            Print("alphamaps", Failure(() => data.GetAlphamaps(-1, 0, 1, 1)));
            Print("alphamaps past", Failure(() => data.GetAlphamaps(510, 0, 4, 1)));
            Print("short heights", Failure(() => Private(typeof(TerrainData), "Internal_SetHeights", data, 0, 0, 10, 10,
                                                         new float[2, 2])));
            Print("short layer", Failure(() => Private(typeof(TerrainData), "Internal_SetDetailLayer", data, 0, 0, 8, 8,
                                                       0, new int[2, 2])));
            terrain.treeLODBiasMultiplier = 0;
            Print("bias", R(terrain.treeLODBiasMultiplier));
            Print("splat block", Failure(() => terrain.GetSplatMaterialPropertyBlock(null)));
            Print("active", Terrain.activeTerrains.Length + " " + ReferenceEquals(Terrain.activeTerrain, terrain));
            Print("lightmap", terrain.lightmapIndex + " " + terrain.realtimeLightmapIndex);
            // A tree object without a wind asset; its data is not kept.
            GameObject treeObject = new GameObject("TreeObject");
            Tree treeComponent = (Tree)treeObject.AddComponent("Tree");
            ScriptableObject treeData = ScriptableObject.CreateInstance(typeof(ScriptableObject));
            treeComponent.data = treeData;
            Print("tree component", (treeComponent.data == null) + " " + treeComponent.hasSpeedTreeWind);
            DestroyImmediate(treeData);
            Destroy(treeObject);
            Print("limits", Private(typeof(TerrainData), "Internal_GetMaximumResolution", null) + " " +
                            Private(typeof(TerrainData), "Internal_GetMinimumDetailResolutionPerPatch", null) + " " +
                            Private(typeof(TerrainData), "Internal_GetMaximumDetailResolutionPerPatch", null) + " " +
                            Private(typeof(TerrainData), "Internal_GetMaximumDetailPatchCount", null) + " " +
                            Private(typeof(TerrainData), "Internal_GetMinimumAlphamapResolution", null) + " " +
                            Private(typeof(TerrainData), "Internal_GetMaximumAlphamapResolution", null) + " " +
                            Private(typeof(TerrainData), "Internal_GetMinimumBaseMapResolution", null) + " " +
                            Private(typeof(TerrainData), "Internal_GetMaximumBaseMapResolution", null));
            Private(typeof(TerrainData), "RemoveTreePrototype", data, 0);
            data.alphamapResolution = 5000;
            data.baseMapResolution = 3;
            Print("resolutions", data.alphamapResolution + " " + data.baseMapResolution);

            TerrainData gone = new TerrainData();
            DestroyImmediate(gone);
            Print("destroyed", Failure(() => gone.GetHeights(-1, 0, 1, 1)) + " | " +
                               Failure(() => gone.GetHeights(0, 0, 1, 1)));

            Destroy(terrainObject);
            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
