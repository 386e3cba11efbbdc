#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-exports.sh OBJDUMP NM DLL IMPORT_LIBRARY TABLE decorated|plain
# Toolwell.dll as the export table describes it: the DLL's export table holds
# exactly the table's names, undecorated, at the table's ordinals; the import
# library binds each as _name@size with the table's argument size (decorated,
# 32-bit x86) or as the plain name (plain, x64); and the DLL imports nothing
# but system DLLs.
set -euo pipefail
objdump=$1 nm=$2 dll=$3 implib=$4 table=$5 symbols=$6
status=0

# "ordinal name size", from the table's rows "ordinal name size family".
expected=$(awk '/^[0-9]/ { print $1, $2, $3 }' "$table" | sort -n)
count=$(wc -l <<<"$expected")
if [ "$count" -ne 76 ] || [ "$(cut -d' ' -f1 <<<"$expected" | tr '\n' ' ')" != "$(seq -s ' ' 1 76) " ]; then
  echo "the table does not list 76 exports at ordinals 1 to 76"
  status=1
fi

# objdump prints the ordinal base, then "[index] name" for every named export.
exported=$("$objdump" -p "$dll" | awk '
  /Ordinal Base/ { base = $NF }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^\t\[/ { gsub(/[][]/, ""); print $1 + base, $2; next }
  names { names = 0 }' | sort -n)
if ! diff <(cut -d' ' -f1,2 <<<"$expected") <(echo "$exported") >/dev/null; then
  echo "export table (ordinal name) differs from the table (< table, > DLL):"
  diff <(cut -d' ' -f1,2 <<<"$expected") <(echo "$exported") || true
  status=1
fi

# The import library's code symbols: _name@size on 32-bit x86, name on x64.
if [ "$symbols" = decorated ]; then
  bound=$("$nm" "$implib" | sed -nE 's/^[0-9a-f]+ T _([A-Za-z_0-9]+)@([0-9]+)$/\1 \2/p' | sort)
  wanted=$(cut -d' ' -f2,3 <<<"$expected" | sort)
else
  bound=$("$nm" "$implib" | sed -nE 's/^[0-9a-f]+ T ([A-Za-z_0-9]+)$/\1/p' | sort)
  wanted=$(cut -d' ' -f2 <<<"$expected" | sort)
fi
if ! diff <(echo "$wanted") <(echo "$bound") >/dev/null; then
  echo "import library differs from the table (< table, > import library):"
  diff <(echo "$wanted") <(echo "$bound") || true
  status=1
fi

imports=$("$objdump" -p "$dll" | sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p' | sort -f | tr '\n' ' ')
for name in $imports; do
  case "${name,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) echo "imports $name, which is not a system DLL"; status=1 ;;
  esac
done

[ "$status" -eq 0 ] && echo "$count exports at ordinals 1 to $count, import library $symbols; imports: $imports"
exit "$status"
