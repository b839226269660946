#version 450
// The cube's unlit colour (the built-in unlit shader's look): _Color alone.
layout(set = 0, binding = 1, std140) uniform OrvexUnlit
{
    vec4 _Color;
};
layout(location = 0) in vec3 v_WorldNormal;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(_Color.rgb, 1.0);
}
