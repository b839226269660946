// What the native script runtime calls in the engine assembly once it is
// loaded: the class library's start-up, the scripts' default execution
// order, and the base of data scripts.
using System;

namespace OrvexEngine
{
    // Scripts that are assets rather than components.
    public partial class ScriptableObject : Object {}

    // Run once after the engine assembly loads.
    static class ClassLibraryInitializer
    {
        public static bool initialized;

        static void Init()
        {
            initialized = true;
        }
    }

    // A script class's order among scripts when its script asset gives none.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DefaultExecutionOrder : Attribute
    {
        public DefaultExecutionOrder(int order) { this.order = order; }
        public int order { get; private set; }
    }

    static class AttributeHelperEngine
    {
        static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), false);
            return attributes.Length > 0 ? ((DefaultExecutionOrder)attributes[0]).order : 0;
        }
    }
}
