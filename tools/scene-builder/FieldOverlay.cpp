/*
 * Sets fields of an engine object from JSON by editing its serialized form. ApplyFieldValues
 * writes the object to memory, builds the type tree of its layout and walks the two in step:
 * Overlay reads the stored bytes at one cursor and appends the stored or the given value of each
 * field to a second buffer, which is then read back into the object. The bytes and the tree have
 * to come from the same object with the same flags, since the walk finds its offsets from the tree
 * alone. A failed field ends the walk before the object is touched and leaves its path and message
 * in the error. DescribeFields walks the same kind of tree to list the field names and types that
 * such JSON can use.
 */
#include "tools/scene-builder/FieldOverlay.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

namespace
{
// How a leaf's bytes are converted from JSON. kNone stands for whatever has to be walked by its
// structure instead: arrays, compounds, and leaves of a size no integer has.
enum class BasicKind
{
    kNone,
    kBool,
    kFloat,
    kDouble,
    kSigned,
    kUnsigned
};

// The three named types are matched first; what is left is classed as an integer by its size and
// the start of its type name.
BasicKind KindOf(const TypeTreeIterator& node)
{
    if (!node.Children().IsNull() || node.GetNode().m_IsArray)
        return BasicKind::kNone;
    const char* type = node.GetTypeName();
    const int32_t size = node.GetNode().m_ByteSize;
    if (std::strcmp(type, "bool") == 0)
        return BasicKind::kBool;
    if (std::strcmp(type, "float") == 0)
        return BasicKind::kFloat;
    if (std::strcmp(type, "double") == 0)
        return BasicKind::kDouble;
    // Convert shifts by the size in bits and works in an eight-byte buffer, so integers are held
    // to these sizes. A compound without fields has no children either and normally ends here as
    // kNone.
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return BasicKind::kNone;
    // "UInt16" and "unsigned int" are unsigned; any other leaf that gets here, "int" or "SInt64"
    // say, is signed.
    return type[0] == 'U' || std::strncmp(type, "unsigned", 8) == 0 ? BasicKind::kUnsigned : BasicKind::kSigned;
}

// One walk over one object: the read cursor and `out` both start at zero, so an instance serves a
// single root. It keeps references to the input, the resolver and the error, which must outlive
// it. `stored` and `write` are passed separately because an array may gain elements that have no
// stored bytes, or lose elements that must be read past but not written.
class Overlay
{
public:
    Overlay(const dynamic_array<uint8_t>& input, const ReferenceResolver& resolve, DescriptionError& error)
        : m_In(input), m_Resolve(resolve), m_Error(error)
    {
    }

    // The new serialized form. Align pads by this buffer's own length, so it has to start empty.
    std::vector<uint8_t> out;

    // One field: its stored bytes (when `stored`) overlaid with `value`
    // (may be null), appended to `out` (when `write`).
    bool Field(const TypeTreeIterator& node, const JsonValue* value, bool stored, bool write, const std::string& path)
    {
        if (!Value(node, value, stored, write, path))
            return false;
        // Padding follows the value, and both sides need it even where the value was replaced, or
        // the next field would be read or written at the wrong offset.
        if (node.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag)
            Align(stored, write);
        return true;
    }

private:
    // Answers false so that callers can return it directly. They all stop at the first false, so
    // the first failure is the one reported.
    bool Fail(const std::string& path, const std::string& message)
    {
        m_Error.path = path;
        m_Error.message = message;
        return false;
    }

    // The two sides are rounded up to four separately because their lengths can differ. A stored
    // string of 5 characters ends at 4 + 5 = 9 and is read on to 12, while its replacement of 2
    // ends at 6 and is padded to 8.
    void Align(bool stored, bool write)
    {
        if (stored)
            m_Position = (m_Position + 3) & ~size_t(3);
        if (write)
            while (out.size() % 4 != 0)
                out.push_back(0);
    }

    // Takes `size` stored bytes (zeros beyond the end or when not stored).
    void Take(void* bytes, size_t size, bool stored)
    {
        std::memset(bytes, 0, size);
        if (!stored)
            return;
        if (m_Position + size <= m_In.size())
            std::memcpy(bytes, m_In.data() + m_Position, size);
        // The cursor moves on even when the bytes ran out, so later reads also fall beyond the end
        // and give zeros instead of picking up misplaced data.
        m_Position += size;
    }
    void Put(const void* bytes, size_t size, bool write)
    {
        if (write)
            out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    }

    // A null `value` pointer means the field was not mentioned and keeps its stored bytes. A JSON
    // null is a value like any other, and is accepted for references alone.
    bool Value(const TypeTreeIterator& node, const JsonValue* value, bool stored, bool write, const std::string& path)
    {
        const BasicKind kind = KindOf(node);
        if (kind != BasicKind::kNone)
            return Basic(node, kind, value, stored, write, path);
        if (node.GetNode().m_IsArray)
            return Array(node, value, stored, write, path);
        const char* type = node.GetTypeName();
        if (value != nullptr && std::strcmp(type, "string") == 0 && !value->IsString())
            return Fail(path, std::string("expected a string, not ") + JsonKindName(*value));
        // Without a value a string goes on to the compound walk below, which copies its characters
        // through its array child. The same holds for references.
        if (value != nullptr && std::strcmp(type, "string") == 0)
            return String(node, *value, stored, write);
        if (value != nullptr && std::strncmp(type, "PPtr<", 5) == 0)
            return Reference(node, *value, stored, write, path);
        // A container (vector, map, set) holds its elements in one array.
        const TypeTreeIterator first = node.Children();
        // The JSON array is handed to the inner array node, so descriptions need not name that
        // node. Going through Field keeps the node's own alignment.
        if (value != nullptr && value->IsArray() && !first.IsNull() && first.GetNode().m_IsArray &&
            first.Next().IsNull())
            return Field(first, value, stored, write, path);
        if (value != nullptr && value->IsArray())
            return Positional(node, *value, stored, write, path);
        if (value != nullptr && !value->IsObject())
            return Fail(path,
                        std::string("expected an object of the fields of ") + type + ", not " + JsonKindName(*value));
        // A compound: each field by name; every member must name one.
        if (value != nullptr)
            for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it)
            {
                // Unknown names are looked for before the fields are walked, so a misspelt one is
                // an error and not silently ignored. The search stops at a match, so `names` is
                // complete just when no field matched, which is when the message needs it.
                bool known = false;
                std::vector<std::string> names;
                for (TypeTreeIterator child = node.Children(); !child.IsNull() && !known; child = child.Next())
                {
                    known = std::strcmp(child.GetFieldName(), it->name.GetString()) == 0;
                    names.push_back(child.GetFieldName());
                }
                if (!known)
                    return Fail(Member(path, it->name.GetString()), std::string("unknown field \"") +
                                                                        it->name.GetString() + "\" of " + type +
                                                                        " (its fields: " + JoinNames(names) + ")");
            }
        // The order is the layout's, not the JSON's, because the bytes lie in that order. Fields
        // the JSON leaves out are still walked with a null value, which copies them.
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        {
            const JsonValue* member = nullptr;
            if (value != nullptr)
            {
                auto found = value->FindMember(child.GetFieldName());
                member = found != value->MemberEnd() ? &found->value : nullptr;
            }
            if (!Field(child, member, stored, write, Member(path, child.GetFieldName())))
                return false;
        }
        return true;
    }

    // Paths grow by ".name" here and by "[i]" for elements, as in "root.m_Items[2].m_Name".
    static std::string Member(const std::string& path, const char* name) { return path + "." + name; }

    bool Basic(const TypeTreeIterator& node, BasicKind kind, const JsonValue* value, bool stored, bool write,
               const std::string& path)
    {
        const size_t size = size_t(node.GetNode().m_ByteSize);
        uint8_t bytes[8];
        // The stored bytes are taken even when a value replaces them, to keep the read cursor in
        // step with the tree.
        Take(bytes, size, stored);
        if (value != nullptr && !Convert(node, kind, *value, bytes, size, path))
            return false;
        Put(bytes, size, write);
        return true;
    }

    // Overwrites `bytes` with the value in the field's own type. On failure Basic returns before
    // writing them.
    bool Convert(const TypeTreeIterator& node, BasicKind kind, const JsonValue& value, uint8_t* bytes, size_t size,
                 const std::string& path)
    {
        const std::string type = node.GetTypeName();
        if (kind == BasicKind::kBool)
        {
            if (!value.IsBool())
                return Fail(path, std::string("expected a boolean, not ") + JsonKindName(value));
            bytes[0] = value.GetBool() ? 1 : 0;
            return true;
        }
        if (kind == BasicKind::kFloat || kind == BasicKind::kDouble)
        {
            if (!value.IsNumber())
                return Fail(path, std::string("expected a number (") + type + "), not " + JsonKindName(value));
            const double number = value.GetDouble();
            if (kind == BasicKind::kDouble)
                std::memcpy(bytes, &number, 8);
            else
            {
                // A finite 1e39 has no float and is refused; an infinity or a NaN passes through
                // to the cast.
                if (std::isfinite(number) && std::fabs(number) > double(std::numeric_limits<float>::max()))
                    return Fail(path, "out of the range of a float");
                const float single = float(number);
                std::memcpy(bytes, &single, 4);
            }
            return true;
        }
        // An integer: a whole number in the type's range; a boolean for a
        // byte (the engine stores flags so).
        if (value.IsBool() && size == 1)
        {
            bytes[0] = value.GetBool() ? 1 : 0;
            return true;
        }
        // The test is on how rapidjson holds the number: 3.0 is kept as a double and is refused
        // here although it is whole.
        if (!value.IsInt64() && !value.IsUint64())
            return Fail(path, std::string("expected a whole number (") + type + "), not " +
                                  (value.IsNumber() ? "a fraction" : JsonKindName(value)));
        const int bits = int(size * 8);
        if (kind == BasicKind::kUnsigned)
        {
            // A negative number is not a Uint64 and fails first. For one byte, 255 >> 8 is 0 and
            // passes, 256 >> 8 is 1 and fails. The test on `bits` has to precede the shift, as
            // shifting 64 bits by 64 is undefined.
            if (!value.IsUint64() || (bits < 64 && value.GetUint64() >> bits != 0))
                return Fail(path, "out of the range of " + type);
            const uint64_t number = value.GetUint64();
            std::memcpy(bytes, &number, size); // little-endian
            return true;
        }
        // Numbers above the largest int64 are held as unsigned alone and stop here.
        if (!value.IsInt64())
            return Fail(path, "out of the range of " + type);
        const int64_t number = value.GetInt64();
        // For one byte the limit is 1 << 7 = 128, so -128 passes and 128 fails. Eight-byte fields
        // need no test, since IsInt64 has already bounded them.
        if (bits < 64 && (number < -(int64_t(1) << (bits - 1)) || number >= (int64_t(1) << (bits - 1))))
            return Fail(path, "out of the range of " + type);
        std::memcpy(bytes, &number, size);
        return true;
    }

    // An array node: its "size" and then each element of its "data".
    bool Array(const TypeTreeIterator& node, const JsonValue* value, bool stored, bool write, const std::string& path)
    {
        // The first child describes the count and the second one element; that second node is
        // walked again for each element.
        const TypeTreeIterator sizeNode = node.Children();
        const TypeTreeIterator data = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (data.IsNull())
            return Fail(path, "an array without elements in its class's layout");
        if (value != nullptr && !value->IsArray())
            return Fail(path, std::string("expected an array, not ") + JsonKindName(*value));
        int32_t storedCount = 0;
        Take(&storedCount, 4, stored);
        // A count that is negative or larger than the whole input is read as an empty array, so it
        // cannot drive the loop below.
        if (storedCount < 0 || size_t(storedCount) > m_In.size())
            storedCount = 0;
        const int32_t count = value != nullptr ? int32_t(value->Size()) : storedCount;
        Put(&count, 4, write);
        if (sizeNode.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag)
            Align(stored, write);
        // Runs to the longer of the two. With 3 stored and 2 given, the third is read past but not
        // written; with 1 stored and 2 given, the second starts from zeros. An element given in
        // part keeps the other fields of the stored element at its index.
        const int32_t longest = count > storedCount ? count : storedCount;
        for (int32_t i = 0; i < longest; ++i)
        {
            const JsonValue* element = value != nullptr && i < count ? &(*value)[rapidjson::SizeType(i)] : nullptr;
            if (!Field(data, element, stored && i < storedCount, write && i < count,
                       path + "[" + std::to_string(i) + "]"))
                return false;
        }
        return true;
    }

    // Replaces the whole string. The length is in bytes, without a terminator.
    bool String(const TypeTreeIterator& node, const JsonValue& value, bool stored, bool write)
    {
        const TypeTreeIterator array = node.Children();
        int32_t storedCount = 0;
        Take(&storedCount, 4, stored);
        // The old characters are skipped, not copied.
        if (stored)
            m_Position += storedCount > 0 ? size_t(storedCount) : 0;
        const int32_t count = int32_t(value.GetStringLength());
        Put(&count, 4, write);
        Put(value.GetString(), size_t(count), write);
        // The array child is not passed through Field here, so its alignment flag has to be
        // honoured by hand; Field still handles the string node's own.
        if (!array.IsNull() && (array.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag))
            Align(stored, write);
        return true;
    }

    // A reference takes twelve bytes, four and then eight. The stored ones are skipped, and the
    // resolved instance id is written in the first four with zeros after it; a JSON null writes id
    // 0.
    bool Reference(const TypeTreeIterator& node, const JsonValue& value, bool stored, bool write,
                   const std::string& path)
    {
        uint8_t storedBytes[12];
        Take(storedBytes, 12, stored);
        int32_t instanceID = 0;
        if (value.IsString())
        {
            std::string problem;
            // The resolver also gets the field's type name, such as "PPtr<Material>", and supplies
            // the message when it fails.
            if (!m_Resolve(value.GetString(), node.GetTypeName(), instanceID, problem))
                return Fail(path, problem);
        }
        else if (!value.IsNull())
            return Fail(path, std::string("expected the name of an object (") + node.GetTypeName() + ") or null, not " +
                                  JsonKindName(value));
        const int64_t pathID = 0;
        Put(&instanceID, 4, write);
        Put(&pathID, 8, write);
        return true;
    }

    // A compound of basic fields given as an array in field order; three
    // numbers for a quaternion are Euler angles in degrees.
    bool Positional(const TypeTreeIterator& node, const JsonValue& value, bool stored, bool write,
                    const std::string& path)
    {
        std::vector<TypeTreeIterator> children;
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            children.push_back(child);
        for (const TypeTreeIterator& child : children)
            if (KindOf(child) == BasicKind::kNone)
                return Fail(path, std::string("expected an object of the fields of ") + node.GetTypeName() +
                                      ", not an array");
        // Three numbers are taken as angles; four fall through to the plain case and set the
        // quaternion's components as they are.
        const bool euler = std::strcmp(node.GetTypeName(), "Quaternionf") == 0 && value.Size() == 3;
        if (!euler && value.Size() != children.size())
            return Fail(path, "expected " + std::to_string(children.size()) + " numbers for " + node.GetTypeName() +
                                  ", not " + std::to_string(value.Size()));
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        {
            const std::string at = path + "[" + std::to_string(i) + "]";
            // A boolean may stand for a flag field; Convert then decides whether the field at that
            // position takes one.
            if (!value[i].IsNumber() && (euler || !value[i].IsBool()))
                return Fail(at, std::string("expected a number, not ") + JsonKindName(value[i]));
            if (euler && std::fabs(value[i].GetDouble()) > 1e6)
                return Fail(at, "an angle beyond a million degrees");
        }
        if (euler)
        {
            const float toRadians = 3.14159265358979f / 180.0f;
            // The angles go in as radians: 90 degrees becomes about 1.5708.
            const Quaternionf q = EulerToQuaternion(Vector3f(float(value[0].GetDouble()) * toRadians,
                                                             float(value[1].GetDouble()) * toRadians,
                                                             float(value[2].GetDouble()) * toRadians));
            const float parts[4] = {q.x, q.y, q.z, q.w};
            // The parts are matched by position, so this relies on the fields lying in the order
            // x, y, z, w. Each stored component is read and dropped to move the cursor.
            for (size_t i = 0; i < 4 && i < children.size(); ++i)
            {
                uint8_t bytes[8];
                Take(bytes, size_t(children[i].GetNode().m_ByteSize), stored);
                Put(&parts[i], 4, write);
            }
            return true;
        }
        for (size_t i = 0; i < children.size(); ++i)
            if (!Field(children[i], &value[rapidjson::SizeType(i)], stored, write,
                       path + "[" + std::to_string(i) + "]"))
                return false;
        return true;
    }

    const dynamic_array<uint8_t>& m_In;
    // Offset of the next stored byte. It is independent of the length of `out` and stands still
    // while elements without stored bytes are walked.
    size_t m_Position = 0;
    const ReferenceResolver& m_Resolve;
    DescriptionError& m_Error;
};
} // namespace

namespace
{
// Adds one line for the node, indented two spaces a level, then its fields while `depth` allows.
// The line comes before the depth test, so top-level fields are listed even for a depth of 0.
void DescribeNode(const TypeTreeIterator& node, int level, int depth, std::vector<std::string>& lines)
{
    const std::string indent(size_t(level) * 2, ' ');
    const char* type = node.GetTypeName();
    const TypeTreeIterator first = node.Children();
    // A container (vector, map, set) holds its elements in one array.
    const bool container = !first.IsNull() && first.GetNode().m_IsArray && first.Next().IsNull();
    const TypeTreeIterator array = node.GetNode().m_IsArray ? node : container ? first : TypeTreeIterator();
    // A string holds an array of characters as well, but is listed as a plain value because that
    // is how it is given.
    if (!array.IsNull() && std::strcmp(type, "string") != 0)
    {
        const TypeTreeIterator size = array.Children();
        const TypeTreeIterator element = size.IsNull() ? TypeTreeIterator() : size.Next();
        // A vector of material references is listed as "m_Materials: [PPtr<Material>]".
        lines.push_back(indent + node.GetFieldName() + ": [" + (element.IsNull() ? "" : element.GetTypeName()) + "]");
        // The element's fields are listed straight under the array, and just for compounds: basic
        // values, references and strings are given whole.
        if (!element.IsNull() && level + 1 < depth && KindOf(element) == BasicKind::kNone &&
            std::strncmp(element.GetTypeName(), "PPtr<", 5) != 0 && std::strcmp(element.GetTypeName(), "string") != 0)
            for (TypeTreeIterator child = element.Children(); !child.IsNull(); child = child.Next())
                DescribeNode(child, level + 1, depth, lines);
        return;
    }
    const bool reference = std::strncmp(type, "PPtr<", 5) == 0;
    lines.push_back(indent + node.GetFieldName() + ": " + type + (reference ? " (a name or null)" : ""));
    if (reference || std::strcmp(type, "string") == 0 || level + 1 >= depth)
        return;
    for (TypeTreeIterator child = first; !child.IsNull(); child = child.Next())
        DescribeNode(child, level + 1, depth, lines);
}
} // namespace

// The root is left out and its children start at level 0, matching the names a description uses at
// its top.
std::vector<std::string> DescribeFields(Object& object, int depth)
{
    TypeTree tree;
    GenerateTypeTreeForObject(object, tree, kNoTransferInstructionFlags);
    std::vector<std::string> lines;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        DescribeNode(child, 0, depth, lines);
    return lines;
}

// An empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

bool ApplyFieldValues(Object& object, const FieldValues& values, const ReferenceResolver& resolve,
                      DescriptionError& error)
{
    // No fields given counts as success, and the object is not written out and read back.
    if (values.fields == nullptr)
        return true;
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteObjectToMemory(stored, object, kNoTransferInstructionFlags);
    TypeTree tree;
    GenerateTypeTreeForObject(object, tree, kNoTransferInstructionFlags);
    Overlay overlay(stored, resolve, error);
    // The object has not been changed at this point, so a failure leaves it as it was, even if
    // earlier fields were overlaid without trouble.
    if (!overlay.Field(tree.Root(), values.fields, true, true, values.path))
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(overlay.out.size());
    std::memcpy(bytes.data(), overlay.out.data(), overlay.out.size());
    // The whole object is read back, including the fields that kept their stored bytes.
    ReadObjectFromMemory(object, bytes, kNoTransferInstructionFlags);
    return true;
}
