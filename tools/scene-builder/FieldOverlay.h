#pragma once

// Field values of a description laid over an object's stored data: the
// object's class describes its fields once, in its transfer routine, so the
// builder needs no code of its own for any class. The object is written into
// memory through its write transfer, its type tree is built from the same
// routine, and the bytes are walked along the tree: where the JSON names a
// field its value replaces the stored one, everything else is copied; the
// object then reads the new bytes through its read transfer. A script
// behaviour's tree holds its script's serialized fields, so they go through
// the field serializer the same way, in any order the JSON gives them.
//
// JSON forms accepted for a field:
//   a number or a boolean          a basic value (a boolean also for a 1-byte
//                                  integer); out of range is refused
//   a string                       a string field
//   an array                       an array field (elements beyond the stored
//                                  ones start from zero), or a compound of
//                                  basic fields given in order ([x, y, z])
//   [x, y, z] for a quaternion     Euler angles in degrees
//   an object                      a compound's fields by name
//   a string or null               a reference, resolved by the caller
// Every member must name a field of the class, and every value be of the
// field's kind: else the JSON path and a message name the problem.
//
// Threading: main thread (objects are read and written).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/scene-builder/SceneDescription.h"

class Object;

// The instance id of the object `name` for a reference of type `typeName`
// (e.g. "PPtr<Material>"); false with `problem` set when there is none.
typedef std::function<bool(const std::string& name, const std::string& typeName, int32_t& instanceID,
                           std::string& problem)>
    ReferenceResolver;

// False with `error` set; the object is unchanged then. A member that names
// no field is refused with the names of the fields there.
bool ApplyFieldValues(Object& object, const FieldValues& values, const ReferenceResolver& resolve,
                      DescriptionError& error);

// The fields of the object's class as a description names them, one line
// each, "<name>: <stored type>" (a reference "(a name or null)", an array
// "[<element type>]"), a compound's fields indented below it, at most
// `depth` levels deep.
std::vector<std::string> DescribeFields(Object& object, int depth);

// "a, b, c".
std::string JoinNames(const std::vector<std::string>& names);
