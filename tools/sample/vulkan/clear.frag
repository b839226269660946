#version 450
// The colour property _Color: the clear shader's passes (their states choose
// which of colour, depth and stencil are written) and the default material's
// unlit shader.
layout(set = 0, binding = 1, std140) uniform OrvexClear
{
    vec4 _Color;
};
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = _Color;
}
