#version 450
layout(set = 0, binding = 0) uniform PerDraw
{
    mat4 objectToClip;
    vec4 tint;
    vec3 lightDir;
};
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec4 color;
layout(location = 1) out vec2 texcoord;
void main()
{
    float lit = max(dot(normalize(normal), -lightDir), 0.0);
    color = vec4(tint.rgb * lit, tint.a).wzyx.wzyx;
    texcoord = uv.yx * 0.5 + vec2(0.25);
    gl_Position = objectToClip * vec4(position, 1.0);
}
