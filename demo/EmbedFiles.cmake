# Turns every file under BASE into a byte array in the C++ source OUTPUT, so the demo server
# carries its pages inside the binary and runs from any working directory.
#
#   cmake -DBASE=<directory> -DOUTPUT=<file.cpp> -P EmbedFiles.cmake

file(GLOB_RECURSE names RELATIVE "${BASE}" "${BASE}/*")
list(SORT names)

set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS names)
  file(READ "${BASE}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Eight bytes to a line keeps the generated source readable in a debugger.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  # The trailing zero keeps an empty file's array legal; it is not counted in the size.
  string(APPEND arrays "const unsigned char file${index}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND table "    {\"${name}\", file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from ${BASE}; edit the files there.
#include \"EmbeddedFiles.hpp\"

#include <cstddef>

namespace Corvanta {
namespace {

${arrays}struct Entry {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

const Entry entries[] = {
${table}};

}  // namespace

std::optional<std::string_view> embeddedFile(std::string_view name) {
    for (const Entry& entry : entries) {
        if (name == entry.name) {
            return std::string_view(reinterpret_cast<const char*>(entry.data), entry.size);
        }
    }
    return std::nullopt;
}

}  // namespace Corvanta
")
# Only a changed source is replaced, so an untouched page does not rebuild the server.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
