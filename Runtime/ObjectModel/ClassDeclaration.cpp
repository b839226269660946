#include "Runtime/ObjectModel/ClassDeclaration.h"

#include "Runtime/ObjectModel/TypeRegistry.h"

void RegisterDeclaredClass(TypeRegistry& registry, const ObjectClassOptions& options, RuntimeTypeRecord& record,
                           const RuntimeTypeRecord& base, const char* name, int32_t persistentTypeID, size_t size,
                           ObjectFactory factory)
{
    TypeRegistrationInfo info;
    info.typeTemplate.base = &base;
    info.typeTemplate.factory = options.isAbstract ? nullptr : factory;
    info.typeTemplate.className = name;
    info.typeTemplate.classNamespace = options.classNamespace;
    info.typeTemplate.persistentTypeID = persistentTypeID;
    info.typeTemplate.size = static_cast<int32_t>(size);
    info.typeTemplate.isAbstract = options.isAbstract;
    info.runtimeRecord = &record;
    info.initCallback = options.initCallback;
    info.postInitCallback = options.postInitCallback;
    info.cleanupCallback = options.cleanupCallback;
    registry.RegisterType(info);
}
