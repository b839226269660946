/*
 * Builds, copies, searches, validates and frees the flat description of a mixer. Stored arrays
 * become one header block plus separately allocated arrays, and the reverse copy refills the
 * stored form from such a header. The stored pairs have to be checked before the build, because
 * the build takes one count for two arrays. Validation then runs on the built result, and the
 * lookups go by its counts. The allocator counts the blocks it hands out, so a constant has to go
 * back to the allocator that built it.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"

// Raises the alignment to at least 4 and turns a request for 0 bytes into 1, so a zero size still
// asks for a real block. The count raised here is lowered again by Free.
void* MixerLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 4)
        alignment = 4;
    ++m_LiveBlocks;
    return ORVEX_CALLOC_ALIGNED_NULL(m_Label, 1, size == 0 ? 1 : size, alignment);
}

void MixerLabelAllocator::Free(void* pointer)
{
    // Null leaves the count alone, so an owner can pass array pointers that AllocateArray left
    // null for empty arrays.
    if (pointer == nullptr)
        return;
    --m_LiveBlocks;
    ORVEX_FREE(m_Label, pointer);
}

namespace
{
// An empty array is a null pointer with count 0, not a one-byte block, so code that walks the
// array has to go by its count.
template<class T>
T* AllocateArray(MixerLabelAllocator& allocator, uint32_t count)
{
    if (count == 0)
        return nullptr;
    return static_cast<T*>(allocator.Allocate(sizeof(T) * static_cast<size_t>(count), alignof(T) < 4 ? 4 : alignof(T)));
}

// T has to be trivially copyable, since bytes are copied without constructors. The source size
// decides the block size; the caller sets the matching count field in the header separately.
template<class T>
T* CopyArray(MixerLabelAllocator& allocator, const dynamic_array<T>& from)
{
    T* to = AllocateArray<T>(allocator, static_cast<uint32_t>(from.size()));
    if (to != nullptr)
        std::memcpy(to, from.data(), sizeof(T) * from.size());
    return to;
}

// Elements can stay uninitialised after the resize because the copy overwrites them. With count 0
// the copy is skipped, as the source pointer may then be null.
template<class T>
void AssignArray(dynamic_array<T>& to, const T* from, uint32_t count)
{
    to.resize_uninitialized(count);
    if (count > 0)
        std::memcpy(to.data(), from, sizeof(T) * count);
}

uint32_t Count(size_t size)
{
    return static_cast<uint32_t>(size);
}

// An empty buffer passes, so a mixer without plug-ins needs no terminator. Otherwise the last byte
// has to be zero, which keeps a string read from an entry's start inside the buffer.
bool IsTerminated(const char* buffer, uint32_t byteCount)
{
    return byteCount == 0 || buffer[byteCount - 1] == '\0';
}

// Counts terminators, so an empty name still counts: the bytes A, 0, 0 hold two names. A tail
// without a terminator is not counted.
uint32_t CountNames(const char* buffer, uint32_t byteCount)
{
    uint32_t names = 0;
    for (uint32_t i = 0; i < byteCount; ++i)
        names += buffer[i] == '\0' ? 1 : 0;
    return names;
}
} // namespace

// Walks the packed strings from the start, so the cost grows with the index. With the five bytes
// A, 0, B, C, 0, entry 0 starts at byte 0, entry 1 at byte 2, and index 2 gives null because the
// position has reached 5. The result points into the buffer and lives only as long as it does.
const char* GetMixerNameEntry(const char* buffer, uint32_t byteCount, uint32_t index)
{
    uint32_t at = 0;
    for (uint32_t entry = 0; at < byteCount; ++entry)
    {
        const char* name = buffer + at;
        const void* end = std::memchr(name, '\0', byteCount - at);
        // An entry that runs to the end without a terminator is refused even when it is the one
        // asked for, so a returned name can be read as a C string.
        if (end == nullptr)
            return nullptr;
        if (entry == index)
            return name;
        at = static_cast<uint32_t>(static_cast<const char*>(end) - buffer) + 1;
    }
    return nullptr;
}

const char* AudioMixerConstant::GetGroupName(uint32_t index) const
{
    return GetMixerNameEntry(groupNames, groupNameByteCount, index);
}

const char* AudioMixerConstant::GetPluginName(uint32_t index) const
{
    return GetMixerNameEntry(pluginNames, pluginNameByteCount, index);
}

// Compares CRC32 hashes, as the constant keeps no text per snapshot entry. The first matching
// snapshot wins when two share a hash, and -1 means that none matched.
int32_t AudioMixerConstant::FindSnapshotIndexByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = ComputeCRC32OfString(name);
    for (uint32_t i = 0; i < constant.snapshotCount; ++i)
        if (constant.snapshots[i].nameHash == hash)
            return static_cast<int32_t>(i);
    return -1;
}

// The result is a position in the exposed arrays, not a parameter index; exposedParameterIndices
// maps it to one. As with snapshots, the match is by hash and the first one wins.
int32_t AudioMixerConstant::FindExposedParameterIndex(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = ComputeCRC32OfString(name);
    for (uint32_t i = 0; i < constant.exposedParameterCount; ++i)
        if (constant.exposedParameterNames[i] == hash)
            return static_cast<int32_t>(i);
    return -1;
}

// Linear search; index 0 is a valid result (the master), so callers have to test for a negative
// value rather than for zero.
int32_t AudioMixerConstant::FindGroupIndexByGUID(const AudioMixerConstant& constant, const GUID& guid)
{
    for (uint32_t i = 0; i < constant.groupCount; ++i)
        if (constant.groupGUIDs[i] == guid)
            return static_cast<int32_t>(i);
    return -1;
}

void AudioMixerConstant::FindGroupGUIDsByPath(const AudioMixerConstant& constant, const char* subPath,
                                              std::vector<GUID>& out)
{
    // An explicit stack keeps deep trees off the call stack; children are
    // pushed last first so they are visited in group order.
    struct Visit
    {
        int32_t group;
        std::string path;
    };
    std::vector<Visit> stack;
    auto pushChildren = [&](int32_t parent, const std::string& path)
    {
        // The test comes before the decrement, so the unsigned index runs from the last group down
        // to 0 without wrapping. Each call scans all groups, which makes the full search quadratic
        // in the group count.
        for (uint32_t i = constant.groupCount; i-- > 0;)
            if (constant.groups[i].parentConstantIndex == parent)
            {
                const char* name = constant.GetGroupName(i);
                stack.push_back(Visit{static_cast<int32_t>(i), path + "/" + (name != nullptr ? name : "")});
            }
    };
    // The master is found as the group whose parent is -1, so its path starts with a single slash.
    pushChildren(-1, std::string());
    // A null sub-path is replaced first, because building a std::string from null is undefined.
    const std::string wanted = subPath != nullptr ? subPath : "";
    // Each group is visited at most once in a tree; the bound guards data
    // that skipped validation.
    for (uint32_t visits = 0; !stack.empty() && visits <= constant.groupCount; ++visits)
    {
        // Moved out before the pop, since pushChildren may then grow the vector and would
        // invalidate a reference into it.
        Visit visit = std::move(stack.back());
        stack.pop_back();
        // A plain substring test: Music matches /Master/Music and also /Master/Music/Drums,
        // because a child's path contains its parent's.
        if (visit.path.find(wanted) != std::string::npos)
            out.push_back(constant.groupGUIDs[visit.group]);
        pushChildren(visit.group, visit.path);
    }
}

// The zeroed block gives counts of 0 and null arrays, so Free can take the header at once, before
// anything is filled in.
AudioMixerConstant* AudioMixerConstant::CreateEmpty(MixerLabelAllocator& allocator)
{
    return static_cast<AudioMixerConstant*>(
        allocator.Allocate(sizeof(AudioMixerConstant), alignof(AudioMixerConstant)));
}

// Null is accepted. The counts have to match the arrays, since the loops use them to reach the
// nested blocks.
void AudioMixerConstant::Free(AudioMixerConstant* constant, MixerLabelAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The nested arrays go first: their pointers live in the effect and snapshot arrays that are
    // freed further down.
    for (uint32_t i = 0; i < constant->effectCount; ++i)
        allocator.Free(constant->effects[i].parameterIndices);
    for (uint32_t i = 0; i < constant->snapshotCount; ++i)
    {
        allocator.Free(constant->snapshots[i].values);
        allocator.Free(constant->snapshots[i].transitionTypes);
        allocator.Free(constant->snapshots[i].transitionIndices);
    }
    allocator.Free(constant->groups);
    allocator.Free(constant->groupGUIDs);
    allocator.Free(constant->effects);
    allocator.Free(constant->effectGUIDs);
    allocator.Free(constant->snapshots);
    allocator.Free(constant->snapshotGUIDs);
    allocator.Free(constant->groupNames);
    allocator.Free(constant->snapshotNames);
    allocator.Free(constant->pluginNames);
    allocator.Free(constant->exposedParameterNames);
    allocator.Free(constant->exposedParameterIndices);
    allocator.Free(constant);
}

// The order of the checks matters. Group and snapshot counts come first because later steps read
// groups[0] and snapshots[0], and the parameter count taken from the first snapshot is the limit
// for the index checks below. The returned text is a literal, so nobody has to free it.
const char* AudioMixerConstant::Validate(const AudioMixerConstant& c)
{
    if (c.groupCount == 0)
        return "the mixer has no groups";
    if (c.snapshotCount == 0)
        return "the mixer has no snapshots";
    const uint32_t parameters = c.GetParameterCount();
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        const SnapshotConstant& snapshot = c.snapshots[s];
        // Equal counts let a transition read values[k] of whichever snapshot it targets with one
        // shared k.
        if (snapshot.valueCount != parameters)
            return "a snapshot's value count differs from the first snapshot's";
        for (uint32_t j = 0; j < snapshot.transitionCount; ++j)
            if (snapshot.transitionIndices[j] >= parameters)
                return "a snapshot's transition index is out of range";
    }
    if (c.groups[0].parentConstantIndex != -1)
        return "the master group has a parent";
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups[g];
        if (group.volumeIndex >= parameters || group.pitchIndex >= parameters)
            return "a group's parameter index is out of range";
        if (g == 0)
            continue;
        // The walk to the master takes at most groupCount steps in a tree.
        int32_t at = static_cast<int32_t>(g);
        uint32_t steps = 0;
        // The walk ends only at group 0, so a second root with parent -1 is refused as out of
        // range.
        while (at != 0)
        {
            const int32_t parent = c.groups[at].parentConstantIndex;
            if (parent < 0 || static_cast<uint32_t>(parent) >= c.groupCount)
                return "a group's parent index is out of range";
            // Groups 1 and 2 naming each other as parent never reach 0: with three groups the
            // fourth step exceeds the count and ends the walk.
            if (++steps > c.groupCount)
                return "the group parents form a cycle";
            at = parent;
        }
    }
    if (!IsTerminated(c.groupNames, c.groupNameByteCount) || !IsTerminated(c.snapshotNames, c.snapshotNameByteCount) ||
        !IsTerminated(c.pluginNames, c.pluginNameByteCount))
        return "a name buffer is not terminated";
    // More names than groups are accepted; fewer would leave a group without an entry.
    if (CountNames(c.groupNames, c.groupNameByteCount) < c.groupCount)
        return "the group name buffer has fewer names than groups";
    const uint32_t pluginNames = CountNames(c.pluginNames, c.pluginNameByteCount);
    uint32_t sideChainUsers = 0;
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        if (effect.type == 0)
            return "an effect has type 0";
        if (effect.groupConstantIndex >= c.groupCount)
            return "an effect's group index is out of range";
        // kMixerNoIndex marks an absent link and has to be let through before the range test,
        // which it would fail.
        if (effect.sendTargetEffectIndex != kMixerNoIndex && effect.sendTargetEffectIndex >= c.effectCount)
            return "an effect's send target index is out of range";
        if (effect.prevEffectIndex != kMixerNoIndex && effect.prevEffectIndex >= c.effectCount)
            return "an effect's previous effect index is out of range";
        if (effect.wetMixLevelIndex != kMixerNoIndex && effect.wetMixLevelIndex >= parameters)
            return "an effect's wet level index is out of range";
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
            if (effect.parameterIndices[k] >= parameters)
                return "an effect's parameter index is out of range";
        // Type 1002 refers to plug-in name 2, so the buffer needs at least three names. The first
        // test keeps the subtraction from going negative before the cast.
        if (effect.type >= kMixerEffectFirstPlugin &&
            static_cast<uint32_t>(effect.type - kMixerEffectFirstPlugin) >= pluginNames)
            return "a plug-in effect names no plug-in name";
        if (effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume)
            ++sideChainUsers;
    }
    (void)sideChainUsers;
    for (uint32_t x = 0; x < c.exposedParameterCount; ++x)
        if (c.exposedParameterIndices[x] >= parameters)
            return "an exposed parameter index is out of range";
    return nullptr;
}

// Build reads both arrays of a pair with one count, so a shorter partner would later be read past
// its end. Null means that the pairs agree; otherwise the first mismatch is returned as text.
const char* AudioMixerConstantData::CheckPairs() const
{
    if (groups.size() != groupGUIDs.size())
        return "the groups and their GUIDs differ in count";
    if (effects.size() != effectGUIDs.size())
        return "the effects and their GUIDs differ in count";
    if (snapshots.size() != snapshotGUIDs.size())
        return "the snapshots and their GUIDs differ in count";
    if (exposedParameterNames.size() != exposedParameterIndices.size())
        return "the exposed parameter names and indices differ in count";
    for (const SnapshotConstantData& snapshot : snapshots)
        if (snapshot.transitionTypes.size() != snapshot.transitionIndices.size())
            return "a snapshot's transition types and indices differ in count";
    return nullptr;
}

// Makes a deep copy that shares no array with the stored form, so that form can be destroyed
// afterwards. Indices are copied as they are and not checked here.
AudioMixerConstant* AudioMixerConstantData::Build(MixerLabelAllocator& allocator) const
{
    AudioMixerConstant* c = AudioMixerConstant::CreateEmpty(allocator);
    c->groupCount = Count(groups.size());
    c->groups = AllocateArray<GroupConstant>(allocator, c->groupCount);
    for (uint32_t i = 0; i < c->groupCount; ++i)
    {
        const GroupConstantData& from = groups[i];
        // Groups and the other nested records are copied field by field because the stored and
        // runtime structs are separate types; GUIDs, names and index lists go through CopyArray.
        c->groups[i] = GroupConstant{from.parentConstantIndex, from.volumeIndex, from.pitchIndex, from.mute, from.solo,
                                     from.bypassEffects};
    }
    c->groupGUIDs = CopyArray(allocator, groupGUIDs);
    c->effectCount = Count(effects.size());
    c->effects = AllocateArray<EffectConstant>(allocator, c->effectCount);
    for (uint32_t i = 0; i < c->effectCount; ++i)
    {
        const EffectConstantData& from = effects[i];
        EffectConstant& to = c->effects[i];
        to.type = from.type;
        to.groupConstantIndex = from.groupConstantIndex;
        to.sendTargetEffectIndex = from.sendTargetEffectIndex;
        to.wetMixLevelIndex = from.wetMixLevelIndex;
        to.prevEffectIndex = from.prevEffectIndex;
        to.bypass = from.bypass;
        to.parameterCount = Count(from.parameterIndices.size());
        to.parameterIndices = CopyArray(allocator, from.parameterIndices);
    }
    c->effectGUIDs = CopyArray(allocator, effectGUIDs);
    c->numSideChainBuffers = numSideChainBuffers;
    c->snapshotCount = Count(snapshots.size());
    c->snapshots = AllocateArray<SnapshotConstant>(allocator, c->snapshotCount);
    for (uint32_t i = 0; i < c->snapshotCount; ++i)
    {
        const SnapshotConstantData& from = snapshots[i];
        SnapshotConstant& to = c->snapshots[i];
        to.nameHash = from.nameHash;
        to.valueCount = Count(from.values.size());
        to.values = CopyArray(allocator, from.values);
        // Not stored: linear after loading.
        to.transitionType = 0;
        to.transitionCount = Count(from.transitionIndices.size());
        to.transitionTypes = CopyArray(allocator, from.transitionTypes);
        to.transitionIndices = CopyArray(allocator, from.transitionIndices);
    }
    c->snapshotGUIDs = CopyArray(allocator, snapshotGUIDs);
    c->groupNameByteCount = Count(groupNameBuffer.size());
    c->groupNames = CopyArray(allocator, groupNameBuffer);
    c->snapshotNameByteCount = Count(snapshotNameBuffer.size());
    c->snapshotNames = CopyArray(allocator, snapshotNameBuffer);
    c->pluginNameByteCount = Count(pluginEffectNameBuffer.size());
    c->pluginNames = CopyArray(allocator, pluginEffectNameBuffer);
    // One count serves names and indices, which CheckPairs has compared.
    c->exposedParameterCount = Count(exposedParameterNames.size());
    c->exposedParameterNames = CopyArray(allocator, exposedParameterNames);
    c->exposedParameterIndices = CopyArray(allocator, exposedParameterIndices);
    return c;
}

// Replaces the whole stored form, including what it held before. The snapshot's transitionType has
// no stored field and is therefore not carried over.
void AudioMixerConstantData::Assign(const AudioMixerConstant& c)
{
    // The elements need real construction here, unlike in AssignArray: effects and snapshots hold
    // arrays of their own that are resized below.
    groups.resize_initialized(c.groupCount);
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        const GroupConstant& from = c.groups[i];
        GroupConstantData& to = groups[i];
        to.parentConstantIndex = from.parentConstantIndex;
        to.volumeIndex = from.volumeIndex;
        to.pitchIndex = from.pitchIndex;
        to.mute = from.mute;
        to.solo = from.solo;
        to.bypassEffects = from.bypassEffects;
    }
    AssignArray(groupGUIDs, c.groupGUIDs, c.groupCount);
    effects.resize_initialized(c.effectCount);
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        const EffectConstant& from = c.effects[i];
        EffectConstantData& to = effects[i];
        to.type = from.type;
        to.groupConstantIndex = from.groupConstantIndex;
        to.sendTargetEffectIndex = from.sendTargetEffectIndex;
        to.wetMixLevelIndex = from.wetMixLevelIndex;
        to.prevEffectIndex = from.prevEffectIndex;
        to.bypass = from.bypass;
        AssignArray(to.parameterIndices, from.parameterIndices, from.parameterCount);
    }
    AssignArray(effectGUIDs, c.effectGUIDs, c.effectCount);
    numSideChainBuffers = c.numSideChainBuffers;
    snapshots.resize_initialized(c.snapshotCount);
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
    {
        const SnapshotConstant& from = c.snapshots[i];
        SnapshotConstantData& to = snapshots[i];
        to.nameHash = from.nameHash;
        AssignArray(to.values, from.values, from.valueCount);
        AssignArray(to.transitionTypes, from.transitionTypes, from.transitionCount);
        AssignArray(to.transitionIndices, from.transitionIndices, from.transitionCount);
    }
    AssignArray(snapshotGUIDs, c.snapshotGUIDs, c.snapshotCount);
    AssignArray(groupNameBuffer, c.groupNames, c.groupNameByteCount);
    AssignArray(snapshotNameBuffer, c.snapshotNames, c.snapshotNameByteCount);
    AssignArray(pluginEffectNameBuffer, c.pluginNames, c.pluginNameByteCount);
    AssignArray(exposedParameterNames, c.exposedParameterNames, c.exposedParameterCount);
    AssignArray(exposedParameterIndices, c.exposedParameterIndices, c.exposedParameterCount);
}
