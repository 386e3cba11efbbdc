# SPDX-License-Identifier: MIT
# The export table (library/exports.tbl) is the one list of the exports. This
# reads it and writes, into ${TW_EXPORTS_DIR}:
#   toolwell.map        the ELF version script
#   toolwell.def        the Windows module definition for the target: name@bytes
#                       on 32-bit x86 (__stdcall), plain names elsewhere
#   export_table.h      the tests' table: name, ordinal, argument bytes, family
#   export_types.cpp    a translation unit that fails to compile when a
#                       declaration in toolwell.h and its row disagree
set(TW_EXPORT_TABLE ${PROJECT_SOURCE_DIR}/library/exports.tbl)
set(TW_EXPORTS_DIR ${PROJECT_BINARY_DIR}/library/exports)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TW_EXPORT_TABLE})

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TW_STDCALL_DECORATION ON)
else()
  set(TW_STDCALL_DECORATION OFF)
endif()

file(STRINGS ${TW_EXPORT_TABLE} rows REGEX "^[0-9]")
set(map_rows "")
set(def_rows "")
set(table_rows "")
set(type_rows "")
set(expected_ordinal 1)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
  list(LENGTH fields field_count)
  if(NOT field_count EQUAL 4)
    message(FATAL_ERROR "exports.tbl: '${row}' is not 'ordinal name bytes family'")
  endif()
  list(GET fields 0 ordinal)
  list(GET fields 1 name)
  list(GET fields 2 bytes)
  list(GET fields 3 family)
  if(NOT ordinal EQUAL expected_ordinal)
    message(FATAL_ERROR "exports.tbl: ${name} has ordinal ${ordinal}, expected ${expected_ordinal}")
  endif()
  math(EXPR expected_ordinal "${expected_ordinal} + 1")

  string(APPEND map_rows "    ${name};\n")
  if(TW_STDCALL_DECORATION)
    string(APPEND def_rows "    ${name}@${bytes} @${ordinal}\n")
  else()
    string(APPEND def_rows "    ${name} @${ordinal}\n")
  endif()
  string(APPEND table_rows "    {\"${name}\", ${ordinal}, ${bytes}, \"${family}\"},\n")
  string(APPEND type_rows "static_assert(x86_argument_bytes(&${name}) == ${bytes}, \"${name}: argument bytes differ from exports.tbl\");\n")
endforeach()
math(EXPR TW_EXPORT_COUNT "${expected_ordinal} - 1")

set(generated_note "Generated from library/exports.tbl; edit that table instead.")
file(CONFIGURE OUTPUT ${TW_EXPORTS_DIR}/toolwell.map @ONLY CONTENT
"/* ${generated_note} */
TOOLWELL_1 {
  global:
${map_rows}  local: *;
};
")
file(CONFIGURE OUTPUT ${TW_EXPORTS_DIR}/toolwell.def @ONLY CONTENT
"; ${generated_note}
LIBRARY Toolwell
EXPORTS
${def_rows}")
file(CONFIGURE OUTPUT ${TW_EXPORTS_DIR}/export_table.h @ONLY CONTENT
"/* ${generated_note} */
#define TW_EXPORT_COUNT ${TW_EXPORT_COUNT}
struct tw_export { const char *name; unsigned ordinal; unsigned argument_bytes; const char *family; };
static const struct tw_export tw_exports[TW_EXPORT_COUNT] = {
${table_rows}};
")
file(CONFIGURE OUTPUT ${TW_EXPORTS_DIR}/export_types.cpp @ONLY CONTENT
"// ${generated_note}
// Every export, taken as a pointer of the type toolwell.h declares, must add
// up to the table's argument bytes as a 32-bit x86 __stdcall callee removes
// them: each argument in whole 4-byte slots, pointers and pointer-sized
// integers in one.
#include \"toolwell.h\"

#include <type_traits>

namespace {

template <class T>
constexpr unsigned x86_slot_bytes()
{
    if constexpr (std::is_pointer_v<T> || std::is_same_v<T, intptr_t> || std::is_same_v<T, uintptr_t>)
        return 4;
    else
        return (sizeof(T) + 3) / 4 * 4;
}

template <class R, class... Args>
constexpr unsigned x86_argument_bytes(R(TW_CALL *)(Args...))
{
    return (0u + ... + x86_slot_bytes<Args>());
}

} // namespace

${type_rows}")
