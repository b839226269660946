// What the game scripts of the checks from outside share.
using System;

namespace CheckScripts
{
    public static class CheckScript
    {
        // The exception's type and message, or the answer.
        public static string Try(Func<object> call)
        {
            try
            {
                return "" + call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }
}
