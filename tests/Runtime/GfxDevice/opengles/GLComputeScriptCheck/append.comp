// CSAppend: appends to _Picked every index whose _Input element is at least
// _Scale (the buffer's counter is "_Picked_counter").
layout(local_size_x = 64) in;
layout(std140) uniform Params { float _Scale; vec4 _Offset; };
layout(std430, binding = 0) readonly buffer _Input { float inputs[]; };
layout(binding = 0, offset = 0) uniform atomic_uint _Picked_counter;
layout(std430, binding = 2) writeonly buffer _Picked { uint picked[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (inputs[i] >= _Scale)
        picked[atomicCounterIncrement(_Picked_counter)] = i;
}
