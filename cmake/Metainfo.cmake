# SPDX-License-Identifier: MIT
# cmake -DTEMPLATE=... -DCHANGELOG=... -DOUTPUT=... -P Metainfo.cmake
#
# Writes the AppStream metainfo file from its template, with one <release>
# per entry of the Debian changelog, newest first as both lists are, so that
# software centres show the releases the packages were made from.
foreach(argument TEMPLATE CHANGELOG OUTPUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "Metainfo.cmake: -D${argument}=... is missing")
  endif()
endforeach()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
# An entry begins with "package (version) distribution; urgency=..." and
# ends with " -- maintainer  Day, DD Mon YYYY HH:MM:SS +ZZZZ".
file(STRINGS ${CHANGELOG} lines REGEX "^([a-z0-9][a-z0-9.+-]* \\(| -- )")
set(TW_METAINFO_RELEASES "")
set(version "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\)")
    set(version ${CMAKE_MATCH_1})
  elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(month_name ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_3})
    list(FIND months ${month_name} month_index)
    if(version STREQUAL "" OR month_index EQUAL -1)
      message(FATAL_ERROR "Metainfo.cmake: cannot read this line of ${CHANGELOG}: ${line}")
    endif()
    math(EXPR month "${month_index} + 1")
    foreach(field month day)
      string(LENGTH ${${field}} digits)
      if(digits EQUAL 1)
        string(PREPEND ${field} 0)
      endif()
    endforeach()
    string(APPEND TW_METAINFO_RELEASES "    <release version=\"${version}\" date=\"${year}-${month}-${day}\"/>\n")
    set(version "")
  endif()
endforeach()
if(TW_METAINFO_RELEASES STREQUAL "")
  message(FATAL_ERROR "Metainfo.cmake: no release found in ${CHANGELOG}")
endif()
string(STRIP "${TW_METAINFO_RELEASES}" TW_METAINFO_RELEASES)
set(TW_METAINFO_RELEASES "    ${TW_METAINFO_RELEASES}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
