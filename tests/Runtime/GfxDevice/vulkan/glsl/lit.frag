#version 450
layout(constant_id = 0) const bool useTexture = false;
layout(set = 1, binding = 0) uniform sampler2D mainTex;
layout(set = 1, binding = 1) uniform Material
{
    vec4 color;
    float cutoff;
    int steps[4];
};
layout(location = 0) in vec4 vertexColor;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec4 result;
void main()
{
    vec4 c = vertexColor * color;
    if (useTexture)
        c *= texture(mainTex, texcoord);
    for (int i = 0; i < steps[1]; ++i)
        c.xyz = c.zxy * 0.9 - vec3(0.01);
    if (c.a < cutoff)
        discard;
    result = -c;
}
