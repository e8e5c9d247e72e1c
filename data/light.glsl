#version 330
// A soft halo: the sphere fades to nothing at its rim
#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
uniform mat4 transform;
uniform mat4 modelView;
out float facing;
void main() {
    vec3 n = normalize(mat3(modelView) * normal);
    vec3 eye = normalize((modelView * vec4(vertex, 1.0)).xyz);
    facing = max(-dot(n, eye), 0.0);
    gl_Position = transform * vec4(vertex, 1.0);
}
#pragma fragment_shader
in float facing;
uniform vec4 glow;
out vec4 fragment;
void main() { fragment = vec4(glow.rgb * pow(facing, 3.0) * (1.0 + glow.a * 10.0), 1.0); }
