# Script mode: turns the target data files into one C++ source in which every
# line of a file is one string literal.
#   cmake -DDATA_DIR=... -DTEMPLATE=... -DOUTPUT=... -P EmbedTargetData.cmake

# Reads FILE as LF-terminated lines that must all match PATTERN (which keeps
# anything that would need escaping out of the literals) and sets OUT_VAR to
# the initialiser lines.
function(embed_lines file pattern expected_count out_var)
  file(READ "${DATA_DIR}/${file}" content)
  if(content MATCHES "[;\\\\\"\r]")
    message(FATAL_ERROR "${DATA_DIR}/${file}: unexpected character (CR, quote, backslash or semicolon)")
  endif()
  if(NOT content MATCHES "\n$")
    message(FATAL_ERROR "${DATA_DIR}/${file}: last line has no line end")
  endif()
  string(REGEX REPLACE "\n$" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  list(LENGTH lines count)
  if(expected_count AND NOT count EQUAL expected_count)
    message(FATAL_ERROR "${DATA_DIR}/${file}: ${count} lines, expected ${expected_count}")
  endif()
  set(result "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "${pattern}")
      message(FATAL_ERROR "${DATA_DIR}/${file}:${number}: not a valid line: '${line}'")
    endif()
    string(APPEND result "        \"${line}\",\n")
  endforeach()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

embed_lines(MemoBoot.hex "^:[0-9A-F]+$" 0 MEMO_BOOT_LINES)
embed_lines(MemoFlshCode.hex "^:[0-9A-F]+$" 0 MEMO_FLSH_CODE_LINES)
embed_lines(MemoConvFlash.hex "^:[0-9A-F]+$" 0 MEMO_CONV_FLASH_LINES)
embed_lines(Loader1.txt "^[0-9A-F]+$" 2 LOADER1_LINES)
embed_lines(Loader2.txt "^[0-9A-F]+$" 6 LOADER2_LINES)

file(READ "${TEMPLATE}" template)
string(CONFIGURE "${template}" source @ONLY)
file(WRITE "${OUTPUT}" "${source}")
