SKINNED,LIGHTS=4; FOG 1
#version 330
// common
uniform mat4 transform;
#pragma vertex_shader
in vec3 vertex;
void main() { gl_Position = transform * vec4(vertex, 1.0); }
#pragma fragment_shader
out vec4 buf0;
void main() { buf0 = vec4(1.0); }
