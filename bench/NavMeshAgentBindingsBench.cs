// The script side of bench_navmesh_agent_bindings: the benchmark hands in
// its placed agents one by one; each run sets every agent's destination and
// reads its remaining distance.
using System.Collections.Generic;
using OrvexEngine;
using OrvexEngine.AI;

namespace NavMeshAgentBindingsBench
{
    public static class Loops
    {
        static readonly List<NavMeshAgent> agents = new List<NavMeshAgent>();

        public static void Add(NavMeshAgent agent) { agents.Add(agent); }

        public static float DestinationsAndRemaining()
        {
            Vector3 target = new Vector3(12.5f, 0, 12.5f);
            float sum = 0;
            for (int i = 0; i < agents.Count; ++i)
            {
                NavMeshAgent agent = agents[i];
                agent.SetDestination(target);
                sum += agent.remainingDistance;
            }
            return sum;
        }
    }
}
