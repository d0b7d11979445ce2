# Writes the C++ source that carries the page files and the window icons inside the executable.
# Run as a script at build time:
#   cmake -DPAGE_DIR=<dir> -DICON_DIR=<dir> -DOUTPUT=<file.cpp> -DWORK_DIR=<dir> -DSTAMP=<file>
#         -P embed_files.cmake
# Page files are stored gzip-compressed (gzip -n, so the output depends only on the content) and
# inflated when the web view asks for them; icons are PNG already and stored as they are.

cmake_minimum_required(VERSION 3.25)

foreach(var PAGE_DIR ICON_DIR OUTPUT WORK_DIR STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_files.cmake: ${var} is not set")
  endif()
endforeach()

foreach(var PAGE_DIR ICON_DIR OUTPUT WORK_DIR STAMP)
  get_filename_component(${var} "${${var}}" ABSOLUTE)
endforeach()

find_program(GZIP_PROGRAM gzip REQUIRED)
file(MAKE_DIRECTORY "${WORK_DIR}")

# Turns a file's bytes into the body of a C array initialiser.
function(bytes_of file out_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" len)
  if(len EQUAL 0)
    set(${out_var} "0" PARENT_SCOPE)  # arrays cannot be empty; the size field says 0
    return()
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  # Break the very long line now and then so that compilers and editors stay happy.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" body "${body}")
  set(${out_var} "${body}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE page_files LIST_DIRECTORIES false RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(SORT page_files)

set(arrays "")
set(entries "")
set(index 0)
foreach(rel ${page_files})
  set(src "${PAGE_DIR}/${rel}")
  set(gz "${WORK_DIR}/file${index}.gz")
  execute_process(COMMAND "${GZIP_PROGRAM}" -9 -n -c "${src}" OUTPUT_FILE "${gz}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "embed_files.cmake: gzip failed for ${src}")
  endif()
  file(SIZE "${src}" served_size)
  file(SIZE "${gz}" stored_size)
  bytes_of("${gz}" body)
  string(APPEND arrays "const unsigned char page${index}[] = {\n${body}};\n")
  string(APPEND entries "    {\"/${rel}\", {page${index}, ${stored_size}}, ${served_size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(GLOB icon_files LIST_DIRECTORIES false "${ICON_DIR}/icon-*.png")
list(SORT icon_files COMPARE NATURAL)
set(icon_entries "")
set(icon_index 0)
foreach(icon ${icon_files})
  get_filename_component(name "${icon}" NAME_WE)
  string(REPLACE "icon-" "" px "${name}")
  file(SIZE "${icon}" icon_size)
  bytes_of("${icon}" body)
  string(APPEND arrays "const unsigned char icon${icon_index}[] = {\n${body}};\n")
  string(APPEND icon_entries "    {${px}, {icon${icon_index}, ${icon_size}}},\n")
  math(EXPR icon_index "${icon_index} + 1")
endforeach()

if(index EQUAL 0)
  message(FATAL_ERROR "embed_files.cmake: no page files in ${PAGE_DIR}")
endif()
if(icon_index EQUAL 0)
  set(icon_entries "    {0, {}},\n")
endif()

set(text "// Generated at build time from the page files and the window icons. Do not edit.
#include \"shell/embedded_files.hpp\"

namespace quarn::shell {
namespace {
${arrays}
const EmbeddedFile kPageFiles[] = {
${entries}};
const EmbeddedIcon kIcons[] = {
${icon_entries}};
}  // namespace

std::span<const EmbeddedFile> embedded_page_files() { return kPageFiles; }
std::span<const EmbeddedIcon> embedded_window_icons() {
  return std::span<const EmbeddedIcon>(kIcons).first(${icon_index});
}

}  // namespace quarn::shell
")

# The source is rewritten only on change, so that an unchanged page does not rebuild anything;
# the stamp tells the build that this step has run.
set(changed TRUE)
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    set(changed FALSE)
  endif()
endif()
if(changed)
  file(WRITE "${OUTPUT}" "${text}")
endif()
file(TOUCH "${STAMP}")
