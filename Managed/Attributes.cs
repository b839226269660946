// The attributes that shape how scripts are added and run, and the helper the
// engine asks about them.
using System;
using System.Collections.Generic;

namespace OrvexEngine
{
    // Adding the script also adds the named components.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }
        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // At most one of the script (or of a class derived from it) per game object.
    [AttributeUsage(AttributeTargets.Class, Inherited = false, AllowMultiple = false)]
    public sealed class DisallowMultipleComponent : Attribute {}

    // An OnRenderImage that runs before the transparent objects are drawn.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute {}

    // An OnRenderImage that turns high-dynamic-range input into low-range
    // output.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute {}

    // The script's place in the update order when the project sets none.
    [AttributeUsage(AttributeTargets.Class, Inherited = false, AllowMultiple = false)]
    public sealed class DefaultExecutionOrder : Attribute
    {
        public int order { get; private set; }

        public DefaultExecutionOrder(int order) { this.order = order; }
    }

    static class AttributeHelperEngine
    {
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type found = null;
            for (; type != null && type != typeof(MonoBehaviour); type = type.BaseType)
                if (Attribute.IsDefined(type, typeof(DisallowMultipleComponent), false))
                    found = type;
            return found;
        }

        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (; klass != null && klass != typeof(MonoBehaviour); klass = klass.BaseType)
            {
                var attributes = (RequireComponent[])klass.GetCustomAttributes(typeof(RequireComponent), false);
                foreach (RequireComponent attribute in attributes)
                {
                    if (required == null)
                        required = new List<Type>();
                    foreach (Type type in new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 })
                        if (type != null && !required.Contains(type))
                            required.Add(type);
                }
            }
            return required == null ? null : required.ToArray();
        }

        static int GetDefaultExecutionOrderFor(Type klass)
        {
            var attributes = (DefaultExecutionOrder[])klass.GetCustomAttributes(typeof(DefaultExecutionOrder), false);
            return attributes.Length == 0 ? 0 : attributes[0].order;
        }
    }
}
