// The settings values of the particle system's collision, trigger,
// sub-emitter, texture-sheet and trail modules, as their script members
// give and take them (the numbers the modules store).
using System;

namespace OrvexEngine
{
    public enum ParticleSystemCollisionType
    {
        Planes = 0,
        World = 1,
    }

    public enum ParticleSystemCollisionMode
    {
        Collision3D = 0,
        Collision2D = 1,
    }

    public enum ParticleSystemCollisionQuality
    {
        High = 0,
        Medium = 1,
        Low = 2,
    }

    // What the trigger module does with a particle in each condition.
    public enum ParticleSystemOverlapAction
    {
        Ignore = 0,
        Kill = 1,
        Callback = 2,
    }

    public enum ParticleSystemSubEmitterType
    {
        Birth = 0,
        Collision = 1,
        Death = 2,
    }

    // What a sub-emitter's particles take from the particle that set them off.
    [Flags]
    public enum ParticleSystemSubEmitterProperties
    {
        InheritNothing = 0,
        InheritColor = 1,
        InheritSize = 2,
        InheritRotation = 4,
        InheritEverything = 7,
    }

    public enum ParticleSystemAnimationType
    {
        WholeSheet = 0,
        SingleRow = 1,
    }

    // The texture coordinate channels a texture sheet animates.
    [Flags]
    public enum UVChannelFlags
    {
        UV0 = 1,
        UV1 = 2,
        UV2 = 4,
        UV3 = 8,
    }

    public enum ParticleSystemTrailTextureMode
    {
        Stretch = 0,
        Tile = 1,
    }
}
