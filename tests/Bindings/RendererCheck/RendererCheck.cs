// The game script of the renderer check: on the sample cube's renderer it
// writes and reads back the lightmap indices (in range, none, refused),
// the shadow settings, the sorting order and the enabled flag; then the
// probe usages, the sorting layer by name, the world box and the matrices
// after moving the cube, the lightmap scale-offsets, motion vectors, the
// probe and batch references and static batching, the shared materials and
// the renderer's own copies, and the property block; the closest
// reflection probes into lists; then the graphics
// settings' shader modes (a type number past the last reaches the first
// record) and light switches; then every renderer call on a wrapper
// without a native renderer. It prints one "name: value" line per result,
// then "Done".
using System;
using System.Collections.Generic;
using System.Runtime.Serialization;
using OrvexEngine;
using OrvexEngine.Rendering;
using static CheckScripts.CheckScript;

namespace RendererCheck
{
    public class RendererScript : MonoBehaviour
    {
        int frame;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string Round(float value) { return Math.Round((double)value, 3).ToString(System.Globalization.CultureInfo.InvariantCulture); }

        // The probes that light the cube, into lists: a long enough array is
        // kept, a short one replaced, and the list's version moves on (an
        // enumeration under way sees the change).
        static void ClosestProbes(Renderer cube)
        {
            GameObject holder = new GameObject("Closest Probe");
            holder.transform.position = cube.transform.position;
            ReflectionProbe probe = (ReflectionProbe)holder.AddComponent("ReflectionProbe");
            probe.size = new Vector3(20, 20, 20);
            cube.probeAnchor = null;
            cube.reflectionProbeUsage = ReflectionProbeUsage.BlendProbes;
            List<ReflectionProbeBlendInfo> roomy = new List<ReflectionProbeBlendInfo>(8);
            List<ReflectionProbeBlendInfo>.Enumerator walking = roomy.GetEnumerator();
            cube.GetClosestReflectionProbes(roomy);
            string moved = Outcome(() => walking.MoveNext());
            Print("closest probes", roomy.Count + " " + roomy.Capacity + " " + (roomy[0].probe == probe) + " " +
                  (roomy[0].weight > 0) + " " + moved);
            List<ReflectionProbeBlendInfo> tight = new List<ReflectionProbeBlendInfo>();
            cube.GetClosestReflectionProbes(tight);
            Print("closest probes grown", tight.Count + " " + tight.Capacity + " " + (tight[0].probe == probe));
            cube.reflectionProbeUsage = ReflectionProbeUsage.Off;
            cube.GetClosestReflectionProbes(roomy);
            Print("closest probes off", roomy.Count + " " + roomy.Capacity);
            Print("closest probes null", Outcome(() => cube.GetClosestReflectionProbes(null)));
            Destroy(holder);
        }

        void Update()
        {
            if (++frame != 1)
                return;
            Renderer cube = (Renderer)GetComponent("MeshRenderer");
            Print("lightmap default", cube.lightmapIndex);
            cube.lightmapIndex = 12;
            Print("lightmap set", cube.lightmapIndex);
            cube.lightmapIndex = 70000;
            Print("lightmap refused", cube.lightmapIndex);
            cube.realtimeLightmapIndex = 65535;
            Print("realtime none", cube.realtimeLightmapIndex);
            cube.shadowCastingMode = (ShadowCastingMode)6;
            Print("shadow mode", (int)cube.shadowCastingMode);
            cube.receiveShadows = false;
            Print("receive", cube.receiveShadows);
            cube.sortingOrder = 70001;
            Print("order", cube.sortingOrder);
            Print("layer", cube.sortingLayerID);
            Print("static batch", cube.isPartOfStaticBatch);
            Print("visible", cube.isVisible);
            cube.enabled = false;
            Print("enabled off", cube.enabled);
            cube.enabled = true;
            Print("enabled on", cube.enabled);
            Print("light probes", (int)cube.lightProbeUsage);
            cube.lightProbeUsage = (LightProbeUsage)6;
            Print("light probes set", (int)cube.lightProbeUsage);
            cube.reflectionProbeUsage = (ReflectionProbeUsage)7;
            Print("reflection probes set", (int)cube.reflectionProbeUsage);
            Print("layer name", cube.sortingLayerName);
            cube.sortingLayerName = "NoSuchLayer";
            Print("unknown layer", cube.sortingLayerID + " " + cube.sortingLayerName);

            transform.position = new Vector3(10.0f, 0.0f, 0.0f);
            Bounds box = cube.bounds;
            Print("bounds", Round(box.center.x) + " " + Round(box.center.z) + " " + Round(box.extents.x));
            Matrix4x4 toWorld = cube.localToWorldMatrix;
            Matrix4x4 toLocal = cube.worldToLocalMatrix;
            Print("to world", Round(toWorld.m03) + " " + Round(toWorld.m00));
            Print("to local", Round(toLocal.m03) + " " + Round(toLocal.m23));

            Material shared = cube.sharedMaterial;
            Print("shared", cube.sharedMaterials.Length + " " + (shared != null) + " " + (cube.sharedMaterials[0] == shared));
            Material own = cube.material;
            Print("own", (own != shared) + " " + (cube.sharedMaterial == own) + " " + (cube.material == own) + " " +
                  (own.name == shared.name + " (Instance)"));
            cube.sharedMaterials = new Material[] { shared, null, own };
            cube.sharedMaterial = shared;
            Material[] list = cube.sharedMaterials;
            Print("three", list.Length + " " + (list[0] == shared) + " " + (list[1] == null) + " " + (list[2] == own));
            Material[] owns = cube.materials;
            Print("owns", owns.Length + " " + (owns[0] != shared) + " " + (owns[1] != null) + " " + (owns[2] == own) +
                  " " + (cube.sharedMaterials[0] == owns[0]));
            cube.material = shared;
            Print("one set", cube.sharedMaterials.Length + " " + (cube.sharedMaterial == shared));
            cube.materials = new Material[] { own };
            Print("materials set", cube.sharedMaterials.Length + " " + (cube.sharedMaterial == own));

            int name = Shader.PropertyToID("_CheckValues");
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            MaterialPropertyBlock back = new MaterialPropertyBlock();
            cube.GetPropertyBlock(back);
            Print("no block", back.GetFloatArray(name) == null);
            block.SetFloatArray(name, new float[] { 1.0f, 2.0f, 3.0f });
            cube.SetPropertyBlock(block);
            block.SetFloatArray(name, new float[] { 9.0f });
            cube.GetPropertyBlock(back);
            Print("block", string.Join(",", back.GetFloatArray(name)));
            cube.SetPropertyBlock(null);
            cube.GetPropertyBlock(back);
            Print("block cleared", back.GetFloatArray(name) == null);
            Print("bad arguments", Outcome(() => cube.GetPropertyBlock(null), true) + "," +
                  Outcome(() => cube.sharedMaterials = null, true));

            Vector4 scaleOffset = cube.lightmapScaleOffset;
            cube.lightmapScaleOffset = new Vector4(2.0f, 3.0f, 0.5f, 0.25f);
            cube.realtimeLightmapScaleOffset = new Vector4(4.0f, 4.0f, 0.0f, 1.0f);
            Print("scale offsets", scaleOffset.x + " " + scaleOffset.z + " " + cube.lightmapScaleOffset.y + " " +
                  cube.lightmapScaleOffset.w + " " + cube.realtimeLightmapScaleOffset.x + " " + cube.realtimeLightmapScaleOffset.w);
            Print("motion vectors", (int)cube.motionVectorGenerationMode);
            cube.motionVectorGenerationMode = (MotionVectorGenerationMode)6;
            Print("motion vectors set", (int)cube.motionVectorGenerationMode);
            bool noneAtFirst = cube.probeAnchor == null && cube.lightProbeProxyVolumeOverride == null &&
                               cube.staticBatchRootTransform == null;
            cube.probeAnchor = transform;
            cube.lightProbeProxyVolumeOverride = gameObject;
            cube.staticBatchRootTransform = transform;
            Print("references", noneAtFirst + " " + (cube.probeAnchor == transform) + " " +
                  (cube.lightProbeProxyVolumeOverride == gameObject) + " " + (cube.staticBatchRootTransform == transform));
            cube.probeAnchor = null;
            cube.lightProbeProxyVolumeOverride = null;
            cube.staticBatchRootTransform = null;
            Print("references cleared", cube.probeAnchor == null && cube.lightProbeProxyVolumeOverride == null &&
                  cube.staticBatchRootTransform == null);
            cube.SetStaticBatchInfo(2, 1);
            Print("batched", cube.isPartOfStaticBatch + " " + cube.staticBatchIndex);
            // Stored, with a warning, while batched.
            cube.lightmapScaleOffset = new Vector4(0.5f, 0.5f, 0.25f, 0);
            Print("batched scale offset", Round(cube.lightmapScaleOffset.x) + " " + Round(cube.lightmapScaleOffset.z));
            cube.SetStaticBatchInfo(0, 0);
            Print("unbatched", cube.isPartOfStaticBatch);

            GraphicsSettings.SetShaderMode(BuiltinShaderType.DepthNormals, BuiltinShaderMode.Disabled);
            Print("depth normals", (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.DepthNormals));
            GraphicsSettings.SetShaderMode((BuiltinShaderType)8, BuiltinShaderMode.UseCustom);
            Print("deferred", (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.DeferredShading));
            GraphicsSettings.lightsUseLinearIntensity = true;
            Print("linear", GraphicsSettings.lightsUseLinearIntensity);
            Print("temperature", GraphicsSettings.lightsUseColorTemperature);

            ClosestProbes(cube);
            // Extreme arguments: masked, cut to 16 bits or stored as given.
            cube.lightProbeUsage = (LightProbeUsage)int.MinValue;
            cube.sortingOrder = int.MinValue + 5;
            cube.realtimeLightmapScaleOffset = new Vector4(float.NaN, float.PositiveInfinity, 0, 0);
            cube.SetStaticBatchInfo(-1, -1);
            bool batched = cube.isPartOfStaticBatch;
            cube.SetStaticBatchInfo(0, 0);
            Print("hostile", (int)cube.lightProbeUsage + " " + cube.sortingOrder + " " +
                  float.IsNaN(cube.realtimeLightmapScaleOffset.x) + " " + batched + " " + cube.isPartOfStaticBatch);
            cube.realtimeLightmapScaleOffset = new Vector4(1, 1, 0, 0);
            // A renderer without a mesh has a box without extent: all zero,
            // wherever it stands.
            GameObject bare = new GameObject("Bare Renderer");
            bare.transform.position = new Vector3(5, 6, 7);
            Bounds empty = ((Renderer)bare.AddComponent("MeshRenderer")).bounds;
            Print("empty bounds", Round(empty.center.x) + " " + Round(empty.center.y) + " " + Round(empty.center.z) + " " +
                  Round(empty.extents.x));

            Renderer none = (Renderer)FormatterServices.GetUninitializedObject(typeof(MeshRenderer));
            string[] calls = {
                Outcome(() => { int unused = none.lightmapIndex; }),
                Outcome(() => none.lightmapIndex = 1),
                Outcome(() => { bool unused = none.enabled; }),
                Outcome(() => none.enabled = true),
                Outcome(() => { bool unused = none.isVisible; }),
                Outcome(() => none.shadowCastingMode = ShadowCastingMode.Off),
                Outcome(() => none.sortingOrder = 1),
                Outcome(() => { Bounds unused = none.bounds; }),
                Outcome(() => { Material unused = none.sharedMaterial; }),
                Outcome(() => none.materials = new Material[0]),
                Outcome(() => none.sortingLayerName = "Default"),
                Outcome(() => none.SetPropertyBlock(null)),
                Outcome(() => { Vector4 unused = none.lightmapScaleOffset; }),
                Outcome(() => none.realtimeLightmapScaleOffset = new Vector4(0.0f, 0.0f, 0.0f, 0.0f)),
                Outcome(() => none.motionVectorGenerationMode = MotionVectorGenerationMode.Camera),
                Outcome(() => { Transform unused = none.probeAnchor; }),
                Outcome(() => none.lightProbeProxyVolumeOverride = null),
                Outcome(() => none.staticBatchRootTransform = null),
                Outcome(() => none.SetStaticBatchInfo(0, 1)),
                Outcome(() => { int unused = none.staticBatchIndex; }),
                Outcome(() => none.GetClosestReflectionProbes(new List<ReflectionProbeBlendInfo>())),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
