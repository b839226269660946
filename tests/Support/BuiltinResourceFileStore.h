#pragma once

// The default resource file as the built-in resource manager sees it, for
// tests of the code that looks built-in resources up: each local id gets the
// next even instance id (or the id of an object the test made, through
// `existing`), and a load produces the object of the class the test gave
// that local id. Install it with SetPersistentObjectStore before the
// manager's rows are registered.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

class BuiltinResourceFileStore : public PersistentObjectStore
{
public:
    int32_t AssignInstanceIDToFileObject(const char* path, int64_t localID) override
    {
        paths.push_back(path);
        auto found = ids.find(localID);
        if (found != ids.end())
            return found->second;
        auto made = existing.find(localID);
        const int32_t id = made != existing.end() ? made->second : nextID;
        if (made == existing.end())
            nextID += 2;
        ids[localID] = id;
        locals[id] = localID;
        return id;
    }
    Object* LoadObjectByInstanceID(int32_t instanceID) override
    {
        auto local = locals.find(instanceID);
        if (local == locals.end())
            return nullptr;
        auto type = classes.find(local->second);
        if (type == classes.end())
            return nullptr;
        ++loadCount;
        return Object::Produce(type->second, instanceID, kMemBaseObject, kObjectCreateRegisterLocked);
    }
    std::map<int64_t, int32_t> ids;
    std::map<int32_t, int64_t> locals;
    std::map<int64_t, const RuntimeTypeRecord*> classes;
    // Local ids answered with the instance id of an object that exists.
    std::map<int64_t, int32_t> existing;
    std::vector<std::string> paths;
    int32_t nextID = 1000;
    int loadCount = 0;
};
