// The game script of the proxy-volume check: it adds a LightProbeProxyVolume
// to the sample's cube, reads the reset settings, writes out-of-range values
// and reads them back as stored, asks for a refill, reads the world box and
// the support query, and calls everything on a wrapper without a native
// component. It prints one "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace ProxyVolumeCheck
{
    public class ProxyVolumeScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string Modes(LightProbeProxyVolume v)
        {
            return (int)v.boundingBoxMode + " " + (int)v.resolutionMode + " " + (int)v.probePositionMode + " " +
                   (int)v.refreshMode;
        }
        static string Grid(LightProbeProxyVolume v)
        {
            return v.gridResolutionX + " " + v.gridResolutionY + " " + v.gridResolutionZ + " " + Join(v.probeDensity);
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            LightProbeProxyVolume volume = (LightProbeProxyVolume)gameObject.AddComponent("LightProbeProxyVolume");
            Vector3 size = volume.sizeCustom;
            Print("defaults", Modes(volume) + " " + Grid(volume) + " " + float.IsPositiveInfinity(size.x) + " " +
                  Join(volume.originCustom.x, volume.originCustom.y, volume.originCustom.z));

            volume.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom;
            volume.resolutionMode = LightProbeProxyVolume.ResolutionMode.Custom;
            volume.probePositionMode = LightProbeProxyVolume.ProbePositionMode.CellCenter;
            volume.refreshMode = LightProbeProxyVolume.RefreshMode.ViaScripting;
            volume.gridResolutionX = 0;
            volume.gridResolutionY = 40;
            volume.gridResolutionZ = 7;
            volume.probeDensity = 5.0f;
            volume.sizeCustom = new Vector3(2, 4, 6);
            volume.originCustom = new Vector3(1, 0, -1);
            size = volume.sizeCustom;
            Print("written", Modes(volume) + " " + Grid(volume) + " " + Join(size.x, size.y, size.z) + " " +
                  Join(volume.originCustom.x, volume.originCustom.y, volume.originCustom.z));
            volume.Update();
            Bounds bounds = volume.boundsGlobal;
            Print("bounds", Join(bounds.extents.x, bounds.extents.y, bounds.extents.z));
            Print("supported", LightProbeProxyVolume.isFeatureSupported);

            LightProbeProxyVolume none =
                (LightProbeProxyVolume)FormatterServices.GetUninitializedObject(typeof(LightProbeProxyVolume));
            string[] calls = {
                Outcome(() => { var v = none.boundingBoxMode; }), Outcome(() => none.boundingBoxMode = 0),
                Outcome(() => { var v = none.resolutionMode; }), Outcome(() => none.resolutionMode = 0),
                Outcome(() => { var v = none.probePositionMode; }), Outcome(() => none.probePositionMode = 0),
                Outcome(() => { var v = none.refreshMode; }), Outcome(() => none.refreshMode = 0),
                Outcome(() => { var v = none.probeDensity; }), Outcome(() => none.probeDensity = 1),
                Outcome(() => { var v = none.gridResolutionX; }), Outcome(() => none.gridResolutionX = 1),
                Outcome(() => { var v = none.gridResolutionY; }), Outcome(() => none.gridResolutionY = 1),
                Outcome(() => { var v = none.gridResolutionZ; }), Outcome(() => none.gridResolutionZ = 1),
                Outcome(() => { var v = none.sizeCustom; }), Outcome(() => none.sizeCustom = Vector3.zero),
                Outcome(() => { var v = none.originCustom; }), Outcome(() => none.originCustom = Vector3.zero),
                Outcome(() => { var v = none.boundsGlobal; }), Outcome(() => none.Update()),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
