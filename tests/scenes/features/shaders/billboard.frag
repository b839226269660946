#version 450
// The billboard feature scene's fragment stage: the material's colour.
layout(set = 0, binding = 1, std140) uniform TestBillboard
{
    vec4 _Color;
};
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = _Color;
}
