// Scripts of the terrain binding suite: each case makes what it needs
// through the engine assembly's public members and answers its values,
// space-separated, or "Type: message" when it threw.
using System;
using System.Globalization;
using OrvexEngine;

namespace OrvexTerrainFixture
{
    public static class Probe
    {
        // A tree's data after a set, and its wind; then the id of the object
        // set, for the native side to destroy.
        public static string TreeCase(Tree tree)
        {
            return Run(() =>
            {
                bool wind = tree.hasSpeedTreeWind;
                ScriptableObject made = ScriptableObject.CreateInstance(typeof(ScriptableObject));
                tree.data = made;
                return (tree.data == null) + " " + wind + " " +
                       made.GetInstanceID().ToString(CultureInfo.InvariantCulture);
            });
        }

        static string Run(Func<string> body)
        {
            try
            {
                return body();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string Case(string name)
        {
            return Run(() => TerrainCase(name));
        }

        static string TerrainCase(string name)
        {
            switch (name)
            {
            case "detail prototypes":
            {
                // Every field a script carries goes over; the answer is the
                // asset's id, for the native side to look at.
                TerrainData data = new TerrainData();
                DetailPrototype grass = new DetailPrototype();
                grass.minWidth = 0.25f;
                grass.maxWidth = 3;
                grass.minHeight = 0.5f;
                grass.maxHeight = 4;
                grass.noiseSpread = 7;
                grass.bendFactor = 0.75f;
                grass.healthyColor = new Color(0.1f, 0.2f, 0.3f, 0.4f);
                grass.dryColor = new Color(0.5f, 0.6f, 0.7f, 0.8f);
                grass.renderMode = DetailRenderMode.VertexLit;
                grass.usePrototypeMesh = true;
                data.detailPrototypes = new DetailPrototype[] { grass };
                DetailPrototype back = data.detailPrototypes[0];
                return data.GetInstanceID().ToString(CultureInfo.InvariantCulture) + " " +
                       back.minWidth.ToString(CultureInfo.InvariantCulture) + " " + back.renderMode + " " +
                       back.usePrototypeMesh + " " + back.dryColor.b.ToString(CultureInfo.InvariantCulture);
            }
            case "null prototypes":
            {
                TerrainData data = new TerrainData();
                data.treePrototypes = new TreePrototype[] { new TreePrototype(), new TreePrototype() };
                int before = data.treePrototypes.Length;
                data.treePrototypes = null;
                return data.GetInstanceID().ToString(CultureInfo.InvariantCulture) + " " + before + " " +
                       data.treePrototypes.Length + " " + data.treeInstanceCount;
            }
            case "gi materials":
            {
                // The call does not look at the terrain: a null one reaches
                // the module as id 0.
                Terrain terrain = null;
                terrain.UpdateGIMaterials();
                return "ok";
            }
            case "no active terrain":
                return Terrain.activeTerrains.Length + " " + (Terrain.activeTerrain == null);
            }
            return "unknown case " + name;
        }
    }
}
