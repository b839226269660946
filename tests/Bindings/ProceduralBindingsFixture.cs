// Scripts of the procedural binding suite: each case works on the material
// or texture the native side made and answers its values, space-separated,
// or "Type: message" when it threw.
using System;
using System.Globalization;
using OrvexEngine;

namespace OrvexProceduralFixture
{
    public static class Probe
    {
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

        static string Number(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        public static string MaterialCase(ProceduralMaterial material, string name)
        {
            return Run(() =>
            {
                switch (name)
                {
                case "set float":
                    material.SetProceduralFloat("a", 0.25f);
                    return Number(material.GetProceduralFloat("a"));
                case "get float":
                    return Number(material.GetProceduralFloat("a"));
                case "by label":
                    material.SetProceduralFloat("Alpha", 0.75f);
                    return Number(material.GetProceduralFloat("a")) + " " + material.HasProceduralProperty("Alpha");
                case "missing":
                    material.SetProceduralFloat("nothing", 2f);
                    return Number(material.GetProceduralFloat("nothing")) + " " +
                           material.HasProceduralProperty("nothing") + " " +
                           material.IsProceduralPropertyVisible("nothing");
                case "set preset":
                    material.preset = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
                    return "set";
                case "cache size":
                    return ((int)material.cacheSize).ToString(CultureInfo.InvariantCulture);
                case "load time":
                    bool before = material.isLoadTimeGenerated;
                    material.isLoadTimeGenerated = true;
                    return before + " " + (int)material.loadingBehavior + " " + material.isLoadTimeGenerated;
                case "frozen":
                    return material.isFrozen.ToString();
                case "descriptions":
                    ProceduralPropertyDescription[] all = material.GetProceduralPropertyDescriptions();
                    string text = all.Length.ToString(CultureInfo.InvariantCulture);
                    foreach (ProceduralPropertyDescription d in all)
                        text += " " + d.name + "/" + d.label + "/" + d.hasRange;
                    return text;
                }
                return "no case " + name;
            });
        }

        public static string TextureCase(ProceduralTexture texture)
        {
            return Run(() => texture.hasAlpha + " " + texture.GetPixels32().Length.ToString(CultureInfo.InvariantCulture));
        }
    }
}
