A
  #version 150 core
#pragma  geometry_shader
layout(points) in;
#pragma other
#pragma	vertex_shader x
#pragmavertex_shader
