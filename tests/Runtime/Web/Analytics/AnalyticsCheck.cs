using OrvexEngine;

// The analytics check's game script: it only says that the game runs; the
// player's own connect session does the rest.
public class AnalyticsCheck : MonoBehaviour
{
    bool said;

    void Update()
    {
        if (said)
            return;
        said = true;
        Debug.Log("analytics check running");
    }
}
