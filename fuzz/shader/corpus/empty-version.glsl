;;,X=1,	,Y
#version
#pragma fragment_shader
#pragma fragment_shader
