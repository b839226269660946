#version 450
// The clear shader's passes: the clear colour (their states choose which of
// colour, depth and stencil are written).
layout(set = 0, binding = 1, std140) uniform OrvexClear
{
    vec4 _Color;
};
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = _Color;
}
