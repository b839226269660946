#pragma once

// ParticleSystemModule: the common base of a particle system's modules. A
// module begins with its "enabled" flag, false after construction; the only
// virtual operation is the destructor, so a module can be freed on its own as
// well as destroyed in place inside the modules record.
//
// Stored form of the flag: "enabled" (bool) followed by alignment to 4, in
// every stream kind but reference remapping, which visits nothing.
//
// Threading: modules change only on the main thread while no particle job
// reads them.

class ParticleSystemModule
{
public:
    bool enabled = false;

    ParticleSystemModule() = default;
    virtual ~ParticleSystemModule() = default;

    // Each module's transfer opens with this; the type-tree kind builds the
    // flag's node the same way.
    template<class TransferFunction>
    void TransferEnabled(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsRemapping())
            return;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};

// The stored node of a module: its type name, and its transfer routine,
// defined with the module's work.
#define ORVEX_PARTICLE_MODULE_STORED(NAME)                                                                             \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return NAME;                                                                                                   \
    }                                                                                                                  \
    template<class TransferFunction>                                                                                   \
    void Transfer(TransferFunction& transfer);

// A module whose settings are not simulated yet stores only its flag; the
// module's own work adds its fields.
#define ORVEX_PARTICLE_MODULE_ENABLED_ONLY(NAME)                                                                       \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return NAME;                                                                                                   \
    }                                                                                                                  \
    template<class TransferFunction>                                                                                   \
    void Transfer(TransferFunction& transfer)                                                                          \
    {                                                                                                                  \
        TransferEnabled(transfer);                                                                                     \
    }
