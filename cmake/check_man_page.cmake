# Formats the manual page as man(1) would on an 80-column terminal and fails
# on any warning groff gives (-ww: all of them), since a warning means a line
# the reader sees differently from what was written.
#   cmake -DGROFF=groff -DPAGE=vellumark.1 -DSTAMP=vellumark.1.checked -P check_man_page.cmake
execute_process(
  COMMAND ${GROFF} -t -ww -man -Tutf8 -rLL=80n -z ${PAGE}
  RESULT_VARIABLE status
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "The manual page ${PAGE} does not format cleanly:\n${warnings}")
endif()
file(TOUCH ${STAMP})
