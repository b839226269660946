// The game script of the material check: in its first frame it makes
// materials over the built-in error shader and a shader variant collection,
// calls their operations and prints one "name: value" line per result, then
// "Done". Values print in full precision.
using System;
using System.Globalization;
using OrvexEngine;

namespace MaterialCheck
{
    public class MaterialScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        // The global values and keywords of Shader and the shader's own
        // levels of detail.
        static void GlobalState(Shader shader)
        {
            Material truncating = new Material(shader);
            truncating.SetFloat("_Part", 2.9f);
            string ints = truncating.GetInt("_Part") + " ";
            truncating.SetFloat("_Part", -2.9f);
            Print("material int", ints + truncating.GetInt("_Part"));

            Print("property id", Shader.PropertyToID(null) + " " +
                                     (Shader.PropertyToID("_GlobalGlow") == Shader.PropertyToID("_GlobalGlow")));
            Shader.SetGlobalFloat("_GlobalGlow", -3.7f);
            Print("global float", F(Shader.GetGlobalFloat("_GlobalGlow")) + " " + Shader.GetGlobalInt("_GlobalGlow"));
            Print("global never set", F(Shader.GetGlobalFloat("_GlobalNeverSet")) + " " +
                                          Shader.GetGlobalInt("_GlobalNeverSet"));
            Shader.SetGlobalInt("_GlobalCount", 9);
            Print("global int", F(Shader.GetGlobalFloat("_GlobalCount")));
            Shader.SetGlobalColor("_GlobalTint", new Color(0.5f, 0.25f, 1f, 0.75f));
            Vector4 tint = Shader.GetGlobalVector("_GlobalTint");
            Print("global colour as vector", F(tint.x) + " " + F(tint.y) + " " + F(tint.z) + " " + F(tint.w));
            Shader.SetGlobalVector("_GlobalTint", new Vector4(-1f, 2f, -3f, 4f));
            Print("global vector as colour", C(Shader.GetGlobalColor("_GlobalTint")));
            Matrix4x4 frame = new Matrix4x4();
            frame.m01 = 7f;
            frame.m32 = -1.5f;
            Shader.SetGlobalMatrix("_GlobalFrame", frame);
            Matrix4x4 back = Shader.GetGlobalMatrix("_GlobalFrame");
            Print("global matrix", F(back.m01) + " " + F(back.m32) + " " + F(back.m00));
            Matrix4x4 absent = Shader.GetGlobalMatrix("_GlobalNoFrame");
            Print("global absent matrix", F(absent.m00) + " " + F(absent.m11) + " " + F(absent.m01));
            Texture2D picture = new Texture2D(4, 4);
            Shader.SetGlobalTexture("_GlobalPicture", picture);
            Print("global texture", (Shader.GetGlobalTexture("_GlobalPicture") == picture) + " " +
                                        (Shader.GetGlobalTexture("_GlobalNoPicture") == null));
            Shader.SetGlobalTexture("_GlobalPicture", null);
            Print("global texture cleared", Shader.GetGlobalTexture("_GlobalPicture") == null);
            Shader.SetGlobalBuffer("_GlobalData", null);

            Shader.EnableKeyword("GLOBAL_GLOW");
            string enabled = Shader.IsKeywordEnabled("GLOBAL_GLOW") + " ";
            Shader.DisableKeyword("GLOBAL_GLOW");
            Shader.DisableKeyword("GLOBAL_NEVER_SEEN");
            Print("global keywords", enabled + Shader.IsKeywordEnabled("GLOBAL_GLOW") + " " +
                                         Shader.IsKeywordEnabled("GLOBAL_NEVER_SEEN"));

            Shader.globalMaximumLOD = 300;
            shader.maximumLOD = 150;
            Print("levels of detail", Shader.globalMaximumLOD + " " + shader.maximumLOD);
            Shader.globalMaximumLOD = int.MaxValue;
            shader.maximumLOD = -1;
            Print("shader facts", shader.isSupported + " " + shader.renderQueue);
            Shader.globalRenderPipeline = "CheckPipeline";
            Print("render pipeline", Shader.globalRenderPipeline);
            Shader.globalRenderPipeline = "";

            // Past the table's 256 names every new keyword acts on the last
            // index, so two unrelated overflowing names share one bit.
            for (int i = 0; i < 300; ++i)
                Shader.DisableKeyword("CHECK_KEYWORD_" + i);
            Shader.EnableKeyword("CHECK_OVERFLOW_A");
            Print("overflow keywords", Shader.IsKeywordEnabled("CHECK_OVERFLOW_B"));
            Shader.DisableKeyword("CHECK_OVERFLOW_A");
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            Shader shader = Shader.FindBuiltin("Internal-ErrorShader.shader");
            Print("shader found", shader != null);
            if (shader == null)
            {
                Console.WriteLine("Done");
                return;
            }
            Material material = new Material(shader);
            Print("same shader", material.shader == shader);

            material.SetFloat("_Glow", 2.5f);
            Print("float", F(material.GetFloat("_Glow")));
            Print("float by id", F(material.GetFloat(Shader.PropertyToID("_Glow"))));
            Print("has float", material.HasProperty("_Glow"));
            Print("has absent", material.HasProperty("_NeverSet"));
            Print("absent float", F(material.GetFloat("_NeverSet")));
            material.SetInt("_Count", 7);
            Print("int", material.GetInt("_Count"));
            material.SetColor("_Tint", new Color(0.25f, 0.5f, 0.75f, 1f));
            Print("color", C(material.GetColor("_Tint")));
            material.SetVector("_Offset", new Vector4(1f, -2f, 3f, -4f));
            Vector4 offset = material.GetVector("_Offset");
            Print("vector", F(offset.x) + " " + F(offset.y) + " " + F(offset.z) + " " + F(offset.w));
            Print("absent color", C(material.GetColor("_NeverSet")));
            material.SetTexture("_Detail", null);
            Print("texture null", material.GetTexture("_Detail") == null);

            material.EnableKeyword("GLOW_ON");
            Print("keyword enabled", material.IsKeywordEnabled("GLOW_ON"));
            material.EnableKeyword("GLOW_ON");
            material.DisableKeyword("GLOW_ON");
            Print("keyword after disable", material.IsKeywordEnabled("GLOW_ON"));
            Print("other keyword", material.IsKeywordEnabled("NEVER_ON"));

            material.shaderKeywords = new string[] { "B", "A", "A" };
            Print("keywords", string.Join(",", material.shaderKeywords));
            Print("listed keyword enabled", material.IsKeywordEnabled("A"));
            material.shaderKeywords = new string[0];
            Print("keywords cleared", material.shaderKeywords.Length);

            material.SetOverrideTag("Flavour", "Mint");
            Print("tag", material.GetTag("Flavour", false, "none"));
            material.SetOverrideTag("Flavour", "");
            Print("tag removed", material.GetTag("Flavour", false, "none"));

            material.SetShaderPassEnabled("ShadowCaster", false);
            material.SetShaderPassEnabled("ShadowCaster", false);
            Print("pass disabled", material.GetShaderPassEnabled("ShadowCaster"));
            material.SetShaderPassEnabled("ShadowCaster", true);
            Print("pass enabled again", material.GetShaderPassEnabled("ShadowCaster"));

            Print("find absent pass", material.FindPass("NoSuchPass"));
            string firstPass = material.GetPassName(0);
            Print("find first pass", firstPass.Length == 0 || material.FindPass(firstPass) == 0);
            Print("pass name out of range", "[" + material.GetPassName(99) + "]");

            int shaderQueue = material.renderQueue;
            material.renderQueue = 3000;
            Print("custom queue", material.renderQueue);
            material.shader = shader;
            Print("queue after shader set", material.renderQueue == shaderQueue);
            // Names the shader does not declare live in the runtime values
            // only: a shader change rebuilds them from the saved ones.
            Print("undeclared after shader set", F(material.GetFloat("_Glow")));
            material.SetFloat("_Glow", 2.5f);
            material.SetColor("_Tint", new Color(0.25f, 0.5f, 0.75f, 1f));

            int passes = material.passCount;
            Print("pass count positive", passes > 0);
            Print("set pass out of range", material.SetPass(passes));
            Print("set pass negative", material.SetPass(-1));

            Material copy = new Material(shader);
            copy.CopyPropertiesFromMaterial(material);
            Print("copied float", F(copy.GetFloat("_Glow")));
            Print("copied color", C(copy.GetColor("_Tint")));
            copy.CopyPropertiesFromMaterial(null);
            Print("copy from null", F(copy.GetFloat("_Glow")));

            Material start = new Material(shader);
            Material end = new Material(shader);
            start.SetFloat("_Glow", 0f);
            end.SetFloat("_Glow", 10f);
            copy.Lerp(start, end, 0.25f);
            Print("lerp quarter", F(copy.GetFloat("_Glow")));
            copy.Lerp(start, end, 2f);
            Print("lerp clamped", F(copy.GetFloat("_Glow")));

            Matrix4x4 frame = new Matrix4x4();
            frame.m00 = 2f;
            frame.m03 = 5f;
            material.SetMatrix("_Frame", frame);
            Matrix4x4 frameBack = material.GetMatrix("_Frame");
            Print("matrix", F(frameBack.m00) + " " + F(frameBack.m03) + " " + F(frameBack.m11));
            Matrix4x4 absent = material.GetMatrix("_NoMatrix");
            Print("absent matrix", F(absent.m00) + " " + F(absent.m11) + " " + F(absent.m03));
            material.SetBuffer("_Data", null);
            Print("buffer set", "done");
            // Each setter keeps the other half of the pair.
            material.SetTextureOffset("_MainTex", new Vector2(0.5f, 0.25f));
            material.SetTextureScale("_MainTex", new Vector2(2f, 3f));
            Vector2 texOffset = material.GetTextureOffset("_MainTex");
            Vector2 texScale = material.GetTextureScale("_MainTex");
            Print("texture offset scale", F(texOffset.x) + " " + F(texOffset.y) + " " + F(texScale.x) + " " + F(texScale.y));
            Print("gi flags", material.globalIlluminationFlags);
            material.globalIlluminationFlags = MaterialGlobalIlluminationFlags.BakedEmissive;
            Print("gi flags set", material.globalIlluminationFlags);
            Print("instancing", material.enableInstancing);
            material.enableInstancing = true;
            Print("instancing set", material.enableInstancing);
            Print("find absent shader", Shader.Find("No/Such Shader") == null);
            Material fromText = new Material("Shader \"Old\" { SubShader { Pass {} } }");
            Print("material from text uses the error shader", fromText.shader == shader);

            try
            {
                new Material((Shader)null);
                Print("null shader", "no exception");
            }
            catch (NullReferenceException)
            {
                Print("null shader", "raised");
            }

            ShaderVariantCollection collection = new ShaderVariantCollection();
            var variant = new ShaderVariantCollection.ShaderVariant(shader, 0, "A", " B\t");
            Print("add", collection.Add(variant));
            Print("add again", collection.Add(variant));
            Print("contains reordered",
                  collection.Contains(new ShaderVariantCollection.ShaderVariant(shader, 0, "B", "A")));
            Print("contains other", collection.Contains(new ShaderVariantCollection.ShaderVariant(shader, 0, "A")));
            Print("add pass type 14", collection.Add(new ShaderVariantCollection.ShaderVariant(shader, 14)));
            Print("add null shader", collection.Add(new ShaderVariantCollection.ShaderVariant(null, 0)));
            Print("counts", collection.shaderCount + " " + collection.variantCount);
            Print("remove", collection.Remove(variant));
            Print("counts after remove", collection.shaderCount + " " + collection.variantCount);
            collection.Add(variant);
            collection.Clear();
            Print("counts after clear", collection.shaderCount + " " + collection.variantCount);
            Print("warmed up", collection.isWarmedUp);
            collection.WarmUp();
            Print("empty warmed up", collection.isWarmedUp);
            collection.Add(variant);
            Print("warmed up after add", collection.isWarmedUp);
            collection.WarmUp();
            Print("warmed up again", collection.isWarmedUp);
            Shader.WarmupAllShaders();
            GlobalState(shader);
            Console.WriteLine("Done");
        }
    }
}
