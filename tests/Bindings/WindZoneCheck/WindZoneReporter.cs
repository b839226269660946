// The wind zone scene's script: at Start one line with the loaded zone's six
// values as the data folder holds them; then a second zone is added, each
// value written and read back, an equal value written, the zone destroyed
// and the exception of the next call logged; the exposed-property resolver
// is called without a table; then it quits.
using System;
using System.Globalization;
using System.Reflection;
using OrvexEngine;

namespace WindZones
{
    public class WindZoneReporter : MonoBehaviour
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Values(WindZone zone)
        {
            return "mode " + zone.mode + " radius " + F(zone.radius) + " main " + F(zone.windMain) +
                   " turbulence " + F(zone.windTurbulence) + " pulseMagnitude " + F(zone.windPulseMagnitude) +
                   " pulseFrequency " + F(zone.windPulseFrequency);
        }

        void Start()
        {
            WindZone loaded = (WindZone)GameObject.Find("Wind").GetComponent(typeof(WindZone));
            Console.WriteLine("WindZoneCheck: loaded " + Values(loaded));

            GameObject other = new GameObject("Second");
            WindZone zone = (WindZone)other.AddComponent(typeof(WindZone));
            Console.WriteLine("WindZoneCheck: added " + Values(zone));
            zone.mode = WindZoneMode.Spherical;
            zone.radius = 7.5f;
            zone.windMain = 3.5f;
            zone.windTurbulence = 0.5f;
            zone.windPulseMagnitude = 0.25f;
            zone.windPulseFrequency = 0.0625f;
            Console.WriteLine("WindZoneCheck: written " + Values(zone));
            zone.radius = 7.5f;
            Console.WriteLine("WindZoneCheck: equal radius " + F(zone.radius));

            OrvexEngine.Object.DestroyImmediate(zone);
            try
            {
                float radius = zone.radius;
                Console.WriteLine("WindZoneCheck: destroyed zone answered " + F(radius));
            }
            catch (NullReferenceException e)
            {
                Console.WriteLine("WindZoneCheck: destroyed zone raised " + e.GetType().Name + " [" + e.Message + "]");
            }
            ResolveWithoutTable();
            Application.Quit();
        }

        // The resolver's one call, reached as the playables reach it: a
        // call without a table raises NullReferenceException "(null)".
        static void ResolveWithoutTable()
        {
            MethodInfo resolve = typeof(ExposedPropertyResolver).GetMethod(
                "ResolveReferenceInternal", BindingFlags.NonPublic | BindingFlags.Static);
            try
            {
                object found = resolve.Invoke(null, new object[] {IntPtr.Zero, new PropertyName(), false});
                Console.WriteLine("WindZoneCheck: resolver answered " + found);
            }
            catch (TargetInvocationException e)
            {
                Console.WriteLine("WindZoneCheck: resolver raised " + e.InnerException.GetType().Name + " [" +
                                  e.InnerException.Message + "]");
            }
        }

    }
}
