# Puts the program (its script, with the WebAssembly module inside) into the
# page, so that the page is one file that opens from disk or any static host.
#   cmake -DPAGE=index.html -DSCRIPT=vellumark.js -DOUTPUT=out.html -P inline.cmake
file(READ "${PAGE}" page)
file(READ "${SCRIPT}" script)
string(FIND "${script}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds a closing script tag and cannot be put inline")
endif()
string(REPLACE "@VELLUMARK_SCRIPT@" "${script}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
