# Writes a C++ source holding every file of the editor's data folder as a
# byte array, with a lookup by file name. Run by the build with
#   -DDATA_DIR=<folder> -DOUTPUT=<source file>
file(GLOB files RELATIVE ${DATA_DIR} ${DATA_DIR}/*.xml ${DATA_DIR}/*.png)
list(SORT files)
set(body "// Generated from the editor's data folder at build time\n#include \"editor/sceneeditor.h\"\n\n#include <cstring>\n\nnamespace editor {\n\nnamespace {\n")
set(table "")
set(index 0)
foreach(name ${files})
  file(READ ${DATA_DIR}/${name} hex HEX)
  file(SIZE ${DATA_DIR}/${name} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  # A trailing zero lets text files be parsed in place
  string(APPEND body "const unsigned char file${index}[] = {\n${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", {file${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "\nstruct Named {\n    const char* name;\n    EmbeddedFile file;\n};\n\nconst Named files[] = {\n${table}    {nullptr, {nullptr, 0}},\n};\n\n} // namespace\n\n")
string(APPEND body "const EmbeddedFile* findEmbeddedFile(const char* name) {\n    if (!name) return nullptr;\n    for (const Named* n = files; n->name; ++n)\n        if (strcmp(n->name, name) == 0) return &n->file;\n    return nullptr;\n}\n\n} // namespace editor\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
