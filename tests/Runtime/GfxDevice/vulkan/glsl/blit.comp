#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, rgba8) uniform writeonly image2D target;
layout(set = 0, binding = 1) buffer Weights { float weights[]; };
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    float w = weights[p.x % 16] + weights[p.y % 16];
    imageStore(target, p, vec4(w, w * 0.5, 1.0 - w, 1.0));
}
