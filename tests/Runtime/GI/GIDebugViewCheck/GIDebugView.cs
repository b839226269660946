// The game script of the GI debug view check: it shows the albedo (type 1)
// of the scene mapping's first entry (the first quad), starts the cycle and
// pauses it so that the selection stays, prints the three getters, and once
// the frames have settled prints "check: ready" and waits.
using System;
using OrvexEngine;
using OrvexEngineInternal;

namespace GIDebugViewCheck
{
    public class GIDebugViewScript : MonoBehaviour
    {
        int frame;

        void Start()
        {
            GIDebugVisualisation.texType = 1;
            GIDebugVisualisation.PlayCycleMode();
            GIDebugVisualisation.PauseCycleMode();
            Console.WriteLine("check: cycle " + GIDebugVisualisation.cycleMode + " paused " +
                              GIDebugVisualisation.pauseCycleMode + " type " + GIDebugVisualisation.texType);
        }

        void Update()
        {
            if (++frame == 30)
                Console.WriteLine("check: ready");
        }
    }
}
