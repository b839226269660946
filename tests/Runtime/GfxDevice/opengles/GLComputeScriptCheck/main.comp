// CSMain: _Result[i] = _Input[i] x _Scale + _Offset.y.
layout(local_size_x = 64) in;
layout(std140) uniform Params { float _Scale; vec4 _Offset; };
layout(std430, binding = 0) readonly buffer _Input { float inputs[]; };
layout(std430, binding = 1) writeonly buffer _Result { float results[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    results[i] = inputs[i] * _Scale + _Offset.y;
}
