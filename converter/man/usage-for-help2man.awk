# SPDX-License-Identifier: MIT
# help2man takes the lines after "Usage: PROGRAM ..." for more synopses only
# when they read "or: PROGRAM ...". This rewrites a usage block laid out for a
# terminal, where a synopsis wraps onto indented lines and further synopses
# stand indented under the first, and passes everything else through:
#   Usage: prog [--a] [--b]            Usage: prog [--a] [--b] [--c]
#               [--c]            ->      or: prog --list
#          prog --list
/^Usage: / { program = $2; usage = $0; next }
usage != "" && /^ +[^ ]/ {
    line = $0
    sub(/^ +/, "", line)
    if (line == program || index(line, program " ") == 1) {
        print usage
        usage = "  or: " line
    } else {
        usage = usage " " line
    }
    next
}
usage != "" { print usage; usage = "" }
{ print }
END { if (usage != "") print usage }
