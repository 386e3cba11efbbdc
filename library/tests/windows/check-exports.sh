#!/usr/bin/env bash
# check-exports.sh OBJDUMP NM DLL IMPORT_LIBRARY DEF
# Toolwell.dll as the def describes it: the DLL's export table holds exactly
# the def's names, undecorated, at the def's ordinals; the import library
# binds each as name@size with the def's argument size; and the DLL imports
# nothing but system DLLs.
set -euo pipefail
objdump=$1 nm=$2 dll=$3 implib=$4 def=$5
status=0

# "ordinal name size", from lines such as "    x_TxlgOpen@8 @3".
expected=$(sed -nE 's/^[[:space:]]+([A-Za-z_0-9]+)@([0-9]+) @([0-9]+).*/\3 \1 \2/p' "$def" | sort -n)
count=$(wc -l <<<"$expected")
if [ "$count" -ne 76 ] || [ "$(cut -d' ' -f1 <<<"$expected" | tr '\n' ' ')" != "$(seq -s ' ' 1 76) " ]; then
  echo "the def does not list 76 exports at ordinals 1 to 76"
  status=1
fi

# objdump prints the ordinal base, then "[index] name" for every named export.
exported=$("$objdump" -p "$dll" | awk '
  /Ordinal Base/ { base = $NF }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^\t\[/ { gsub(/[][]/, ""); print $1 + base, $2; next }
  names { names = 0 }' | sort -n)
if ! diff <(cut -d' ' -f1,2 <<<"$expected") <(echo "$exported") >/dev/null; then
  echo "export table (ordinal name) differs from the def (< def, > DLL):"
  diff <(cut -d' ' -f1,2 <<<"$expected") <(echo "$exported") || true
  status=1
fi

# The import library's code symbols are _name@size.
bound=$("$nm" "$implib" | sed -nE 's/^[0-9a-f]+ T _([A-Za-z_0-9]+)@([0-9]+)$/\1 \2/p' | sort)
if ! diff <(cut -d' ' -f2,3 <<<"$expected" | sort) <(echo "$bound") >/dev/null; then
  echo "import library (name size) differs from the def (< def, > import library):"
  diff <(cut -d' ' -f2,3 <<<"$expected" | sort) <(echo "$bound") || true
  status=1
fi

imports=$("$objdump" -p "$dll" | sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p' | sort -f | tr '\n' ' ')
for name in $imports; do
  case "${name,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) echo "imports $name, which is not a system DLL"; status=1 ;;
  esac
done

[ "$status" -eq 0 ] && echo "$count exports at ordinals 1 to $count with their argument sizes; imports: $imports"
exit "$status"
