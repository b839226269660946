// The game script of the render settings check: it reads the scene's render
// settings, writes every property and reads it back (the setters store
// unclamped but for the bounces and the reflection resolution, which the
// settings clamp), sets the sun and lets the brightest directional light
// stand in when none is set, resets everything and fetches the settings
// object itself. It prints one "name: value" line per result, then "Done".
using System;
using System.Reflection;
using OrvexEngine;
using OrvexEngine.Rendering;

namespace RenderSettingsCheck
{
    public class RenderSettingsScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string Text(Color c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }

        void Update()
        {
            if (done)
                return;
            done = true;
            Print("fog defaults", RenderSettings.fog + " " + RenderSettings.fogMode + " " + RenderSettings.fogDensity +
                  " " + RenderSettings.fogStartDistance + " " + RenderSettings.fogEndDistance + " " +
                  Text(RenderSettings.fogColor));
            Print("ambient defaults", RenderSettings.ambientMode + " " + RenderSettings.ambientIntensity + " " +
                  Text(RenderSettings.ambientSkyColor));
            Print("reflection defaults", RenderSettings.reflectionIntensity + " " + RenderSettings.reflectionBounces +
                  " " + RenderSettings.defaultReflectionMode + " " + RenderSettings.defaultReflectionResolution);
            Print("halo defaults", RenderSettings.haloStrength + " " + RenderSettings.flareStrength + " " +
                  RenderSettings.flareFadeSpeed);

            RenderSettings.fog = true;
            RenderSettings.fogMode = FogMode.Linear;
            RenderSettings.fogColor = new Color(0.25f, 0.5f, 0.75f, 1.0f);
            RenderSettings.fogDensity = 2.0f;
            RenderSettings.fogStartDistance = 5.0f;
            RenderSettings.fogEndDistance = 5.0f;
            Print("fog", RenderSettings.fog + " " + RenderSettings.fogMode + " " + RenderSettings.fogDensity + " " +
                  RenderSettings.fogStartDistance + " " + RenderSettings.fogEndDistance + " " +
                  Text(RenderSettings.fogColor));

            RenderSettings.ambientMode = AmbientMode.Flat;
            RenderSettings.ambientSkyColor = new Color(0.5f, 0.25f, 0.125f, 1.0f);
            Print("ambient light", Text(RenderSettings.ambientLight));
            RenderSettings.ambientLight = new Color(0.75f, 0.5f, 0.25f, 1.0f);
            RenderSettings.ambientEquatorColor = new Color(0.1f, 0.2f, 0.3f, 1.0f);
            RenderSettings.ambientGroundColor = new Color(0.4f, 0.3f, 0.2f, 1.0f);
            RenderSettings.ambientIntensity = 0.5f;
            RenderSettings.subtractiveShadowColor = new Color(0.5f, 0.5f, 0.5f, 1.0f);
            Print("ambient", RenderSettings.ambientMode + " " + Text(RenderSettings.ambientSkyColor) + " " +
                  Text(RenderSettings.ambientEquatorColor) + " " + Text(RenderSettings.ambientGroundColor) + " " +
                  RenderSettings.ambientIntensity + " " + Text(RenderSettings.subtractiveShadowColor));
            SphericalHarmonicsL2 probe = new SphericalHarmonicsL2();
            probe[0, 0] = 0.25f;
            probe[2, 8] = 0.75f;
            RenderSettings.ambientProbe = probe;
            SphericalHarmonicsL2 back = RenderSettings.ambientProbe;
            Print("ambient probe", back[0, 0] + " " + back[2, 8] + " " + back[1, 4]);

            RenderSettings.reflectionIntensity = 0.5f;
            RenderSettings.reflectionBounces = 9;
            RenderSettings.defaultReflectionMode = DefaultReflectionMode.Custom;
            RenderSettings.defaultReflectionResolution = 1;
            RenderSettings.customReflection = null;
            Print("reflection", RenderSettings.reflectionIntensity + " " + RenderSettings.reflectionBounces + " " +
                  RenderSettings.defaultReflectionMode + " " + RenderSettings.defaultReflectionResolution + " " +
                  (RenderSettings.customReflection == null));

            RenderSettings.haloStrength = 0.25f;
            RenderSettings.flareStrength = 0.75f;
            RenderSettings.flareFadeSpeed = 2.0f;
            Print("halo", RenderSettings.haloStrength + " " + RenderSettings.flareStrength + " " +
                  RenderSettings.flareFadeSpeed);

            RenderSettings.skybox = null;
            Print("skybox", RenderSettings.skybox == null);
            Light sun = RenderSettings.sun;
            Print("brightest directional", sun != null ? sun.name : "none");
            Light own = (Light)gameObject.AddComponent("Light");
            RenderSettings.sun = own;
            Print("chosen sun", RenderSettings.sun == own);
            RenderSettings.sun = null;
            Print("sun again", RenderSettings.sun == sun);

            RenderSettings.Reset();
            Print("after reset", RenderSettings.fog + " " + RenderSettings.fogMode + " " + RenderSettings.fogDensity +
                  " " + RenderSettings.reflectionBounces + " " + RenderSettings.ambientMode + " " +
                  RenderSettings.haloStrength);

            MethodInfo get = typeof(RenderSettings).GetMethod("GetRenderSettings",
                                                               BindingFlags.NonPublic | BindingFlags.Static);
            OrvexEngine.Object settings = (OrvexEngine.Object)get.Invoke(null, null);
            Print("settings object", settings != null ? settings.GetType().Name + " " + settings.name : "none");
            Console.WriteLine("Done");
        }
    }
}
