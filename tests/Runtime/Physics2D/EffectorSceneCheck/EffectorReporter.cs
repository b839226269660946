// The effector scene's script: at Start one line with the area and buoyancy
// effectors' stored values as the data folder holds them; every fixed step
// one line with the pushed leaf's and the floating buoy's positions; after
// 400 steps it quits.
using System;
using System.Globalization;
using OrvexEngine;

namespace Effectors
{
    public class EffectorReporter : MonoBehaviour
    {
        GameObject leaf;
        GameObject buoy;
        int step;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        void Start()
        {
            leaf = GameObject.Find("Leaf");
            buoy = GameObject.Find("Buoy");
            AreaEffector2D wind = (AreaEffector2D)GameObject.Find("Wind").GetComponent(typeof(AreaEffector2D));
            BuoyancyEffector2D pool =
                (BuoyancyEffector2D)GameObject.Find("Pool").GetComponent(typeof(BuoyancyEffector2D));
            Console.WriteLine("EffectorReporter: wind magnitude " + F(wind.forceMagnitude) + " angle " +
                              F(wind.forceAngle) + " global " + wind.useGlobalAngle + " trigger " +
                              wind.designedForTrigger);
            Console.WriteLine("EffectorReporter: pool surface " + F(pool.surfaceLevel) + " density " +
                              F(pool.density));
        }

        void FixedUpdate()
        {
            if (leaf == null)
                return;
            Vector3 l = leaf.transform.position;
            Vector3 b = buoy.transform.position;
            Console.WriteLine("EffectorReporter: step " + step + " leaf " + F(l.x) + " " + F(l.y) + " buoy " +
                              F(b.y));
            if (++step == 400)
                Application.Quit();
        }
    }
}
