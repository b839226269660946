#version 450
// The cube blend: the two cubes in the face's direction at level _Level,
// mixed by _value (0 the first, 1 the second).
layout(set = 0, binding = 1) uniform samplerCube _TexA;
layout(set = 0, binding = 2) uniform samplerCube _TexB;
layout(set = 0, binding = 3, std140) uniform OrvexCubeBlend
{
    float _Level;
    float _value;
};
layout(location = 0) in vec3 v_Direction;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = mix(textureLod(_TexA, v_Direction, _Level), textureLod(_TexB, v_Direction, _Level), _value);
}
