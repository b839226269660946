// The game script of the GI probe check: the realtime GI solve made
// synchronous in Start; from frame 3 on the DC coefficient of each channel
// of the interpolated probe at the first probe's position; at frame 4 the
// flat ambient turned red and the GI environment sent again; the probe
// again in frames 6 and 7, the synchronous mode, and the quit.
using System;
using OrvexEngine;
using OrvexEngine.Rendering;

namespace GIProbeCheck
{
    public class GIProbeScript : MonoBehaviour
    {
        int frame;

        void Start()
        {
            DynamicGI.synchronousMode = true;
        }

        void PrintProbe()
        {
            Vector3 position = LightmapSettings.lightProbes.positions[0];
            SphericalHarmonicsL2 probe;
            LightProbes.GetInterpolatedProbe(position, null, out probe);
            Console.WriteLine("check: frame " + frame + " dc " + probe[0, 0].ToString("R") + " " +
                              probe[1, 0].ToString("R") + " " + probe[2, 0].ToString("R"));
        }

        void Update()
        {
            ++frame;
            if (frame == 3 || frame == 6 || frame == 7)
                PrintProbe();
            if (frame == 4)
            {
                RenderSettings.ambientSkyColor = new Color(1.0f, 0.0f, 0.0f, 1.0f);
                DynamicGI.UpdateEnvironment();
            }
            if (frame == 7)
            {
                Console.WriteLine("check: synchronous " + DynamicGI.synchronousMode);
                Application.Quit();
            }
        }
    }
}
