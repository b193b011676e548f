# Writes the embedded-file table of crv-dots-viewer: one entry for every file
# below WEB_DIR, with its path, MIME type and one build stamp for all files.
# The bytes are pulled into the program image by the assembler (.incbin), so
# the table refers to them without copying and large files compile fast.
#
#   cmake -DWEB_DIR=... -DOUTPUT=table.cpp -DDEPFILE=table.cpp.d -P generate_resources.cmake
#
# The depfile names every embedded file, so editing one regenerates the table.
# Every run takes a new stamp, later than the one before even within the same
# second, so a changed file never keeps its entity tag.

foreach(var WEB_DIR OUTPUT DEPFILE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "generate_resources.cmake: ${var} is not set")
  endif()
endforeach()

set(mime_.html "text/html")
set(mime_.css "text/css")
set(mime_.js "text/javascript")
set(mime_.png "image/png")
set(mime_.jpeg "image/jpeg")
set(mime_fallback "application/octet-stream")

# Base64 of the bytes that a hexadecimal text spells.
function(hex_to_base64 out hex)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(text "")
  set(offset 0)
  while(offset LESS length)
    # Three bytes (six hex digits) become four characters; a short last group is padded.
    math(EXPR left "${length} - ${offset}")
    if(left GREATER 6)
      set(left 6)
    endif()
    string(SUBSTRING "${hex}" ${offset} ${left} group)
    math(EXPR missing "6 - ${left}")
    string(REPEAT "0" ${missing} zeros)
    math(EXPR value "0x${group}${zeros}")
    math(EXPR characters "(${left} * 4 + 5) / 6")
    foreach(index RANGE 3)
      if(index LESS characters)
        math(EXPR digit "(${value} >> (18 - 6 * ${index})) & 63")
        string(SUBSTRING "${alphabet}" ${digit} 1 character)
        string(APPEND text "${character}")
      else()
        string(APPEND text "=")
      endif()
    endforeach()
    math(EXPR offset "${offset} + 6")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The Content-Security-Policy of a page: only the viewer's own scripts run,
# namely its files and, by hash, each inline module of the page itself.
# WebAssembly (the layout engine) and workers made from the bundle's code
# (blob: URLs) are allowed; styles may be inline (style blocks and the
# attributes that the tooltips set).
function(page_policy out path)
  file(READ ${path} page)
  set(hashes "")
  set(open_tag "<script type=\"module\">")
  string(LENGTH "${open_tag}" open_length)
  string(FIND "${page}" "${open_tag}" start)
  while(NOT start EQUAL -1)
    math(EXPR start "${start} + ${open_length}")
    string(SUBSTRING "${page}" ${start} -1 page)
    string(FIND "${page}" "</script>" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "generate_resources.cmake: ${path} has an unclosed inline script")
    endif()
    string(SUBSTRING "${page}" 0 ${end} script)
    string(SHA256 digest "${script}")
    hex_to_base64(digest "${digest}")
    string(APPEND hashes " 'sha256-${digest}'")
    string(SUBSTRING "${page}" ${end} -1 page)
    string(FIND "${page}" "${open_tag}" start)
  endwhile()
  string(CONCAT policy
    "default-src 'self'; script-src 'self'${hashes} 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "connect-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
    "object-src 'none'; base-uri 'none'")
  set(${out} "${policy}" PARENT_SCOPE)
endfunction()

# Escapes a text for a C++ (and assembler) string literal.
function(quote_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${WEB_DIR} ${WEB_DIR}/*)
list(SORT files)
string(TIMESTAMP stamp "%s" UTC)
if(EXISTS ${OUTPUT})
  file(STRINGS ${OUTPUT} previous REGEX "^// stamp [0-9]+$")
  string(REGEX MATCH "[0-9]+$" previous "${previous}")
  if(previous AND NOT stamp GREATER previous)
    math(EXPR stamp "${previous} + 1")
  endif()
endif()

set(assembly "")
set(declarations "")
set(entries "")
set(depends "")
set(index 0)
foreach(file IN LISTS files)
  set(path ${WEB_DIR}/${file})
  set(symbol crv_embedded_resource_${index})
  file(SHA256 ${path} digest)

  get_filename_component(extension ${file} LAST_EXT)
  string(TOLOWER "${extension}" extension)
  if(DEFINED mime_${extension})
    set(mime "${mime_${extension}}")
  else()
    set(mime "${mime_fallback}")
  endif()

  # The path is quoted once for the assembler and once more for C++.
  quote_literal(asm_path "${path}")
  quote_literal(asm_path "${asm_path}")
  string(LENGTH "${asm_path}" length)
  math(EXPR inner "${length} - 2")
  string(SUBSTRING "${asm_path}" 1 ${inner} asm_path)
  quote_literal(key "${file}")
  quote_literal(mime_literal "${mime}")
  set(policy "")
  if(extension STREQUAL ".html")
    page_policy(policy ${path})
  endif()
  quote_literal(policy_literal "${policy}")

  string(APPEND assembly
    "    \".globl ${symbol}, ${symbol}_end\\n\"\n"
    "    \".hidden ${symbol}, ${symbol}_end\\n\"\n"
    "    \"${symbol}:\\n\"\n"
    "    \".incbin ${asm_path}\\n\"\n"
    "    \"${symbol}_end:\\n\"\n")
  string(APPEND declarations
    "extern \"C\" const char ${symbol}[] __attribute__((visibility(\"hidden\")));\n"
    "extern \"C\" const char ${symbol}_end[] __attribute__((visibility(\"hidden\")));\n")
  string(APPEND entries
    "    // sha256 ${digest}\n"
    "    table.insert_or_assign(${key}, EmbeddedResource{\n"
    "        {${symbol}, static_cast<std::size_t>(${symbol}_end - ${symbol})}, ${stamp}, ${mime_literal},\n"
    "        ${policy_literal}});\n")
  string(REPLACE " " "\\ " dep_path "${path}")
  string(APPEND depends " ${dep_path}")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp
  "// Generated from viewer/web by viewer/embed/generate_resources.cmake; do not edit.\n"
  "// stamp ${stamp}\n"
  "#include \"embedded_resources.hpp\"\n"
  "\n"
  "__asm__(\n"
  "    \".pushsection .rodata.crv_embedded, \\\"a\\\", @progbits\\n\"\n"
  "    \".balign 16\\n\"\n"
  "${assembly}"
  "    \".byte 0\\n\"\n"
  "    \".popsection\\n\");\n"
  "\n"
  "${declarations}"
  "\n"
  "namespace crv {\n"
  "\n"
  "void fill_resources(ResourceTable& table) {\n"
  "    static_cast<void>(table);  // unused when the web folder is empty\n"
  "${entries}"
  "}\n"
  "\n"
  "}  // namespace crv\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})

string(REPLACE " " "\\ " dep_output "${OUTPUT}")
file(WRITE ${DEPFILE} "${dep_output}:${depends}\n")
