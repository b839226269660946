#version 450
// The shadow map check's read-out: the depth stored in the shadow map
// "_MainTex" (sampled through its comparison sampler, which answers 1 where
// the reference lies beyond the stored depth) found by bisection as the
// 16-bit step n with n / 65535 <= depth < (n + 1) / 65535, written as its
// high byte in red and its low byte in green.
layout(set = 0, binding = 1) uniform sampler2DShadow _MainTex;
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    uint low = 0u;
    uint high = 65536u;
    while (high - low > 1u)
    {
        uint middle = (low + high) / 2u;
        if (texture(_MainTex, vec3(v_TexCoord0, float(middle) / 65535.0)) < 0.5)
            low = middle;
        else
            high = middle;
    }
    out_Color = vec4(float(low >> 8u) / 255.0, float(low & 255u) / 255.0, 0.0, 1.0);
}
