# SPDX-License-Identifier: MIT
# cmake -DMAN=man -DPAGE=page.1 -DOUTPUT=page.1.txt -P render_man_page.cmake:
# a manual page as plain text, with CR LF line ends. man-db gives plain text
# (no overstrikes) when its output is not a terminal.
execute_process(COMMAND ${MAN} --no-hyphenation --no-justification -l ${PAGE}
                OUTPUT_VARIABLE text
                RESULT_VARIABLE result
                ENCODING UTF-8)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "man could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
