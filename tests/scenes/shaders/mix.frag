#version 450
// The shaded test scene's fragment stage: the two colour properties mixed
// by the float property, as the check computes it.
layout(set = 0, binding = 1, std140) uniform TestMix
{
    vec4 _Color;
    vec4 _Tint;
    float _Amount;
};
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = mix(_Color, _Tint, _Amount);
}
