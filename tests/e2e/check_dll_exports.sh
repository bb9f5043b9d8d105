#!/bin/sh
# Checks a built tarvik.dll with objdump -p: it exports exactly the functions that the public
# header declares, by their undecorated names, and imports only Windows system DLLs (no
# libstdc++, libgcc or winpthread DLL beside it). Given import libraries, checks that each
# imports exactly those functions too.
#   check_dll_exports.sh OBJDUMP NM HEADER DLL [IMPORT_LIBRARY...]
set -eu
objdump=$1
nm=$2
header=$3
dll=$4
shift 4

expected=$(sed -n 's/^TARVIK_API [a-z0-9_]* \([A-Za-z]*\)(.*/\1/p' "$header" | sort)
count=$(echo "$expected" | wc -l)
if [ "$count" -ne 18 ]; then
  echo "the header declares $count exports, not 18" >&2
  exit 1
fi

dump=$("$objdump" -p "$dll")
exported=$(echo "$dump" | awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
                               table && /^\t\[ *[0-9]+\]/ { print $NF; next }
                               table { table = 0 }' | sort)
status=0
if [ "$exported" != "$expected" ]; then
  echo "$dll exports:" >&2
  echo "$exported" >&2
  echo "but the header declares:" >&2
  echo "$expected" >&2
  status=1
fi

allowed="advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll version.dll ws2_32.dll"
for imported in $(echo "$dump" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'); do
  case " $allowed " in
    *" $imported "*) ;;
    *) echo "$dll imports $imported, which is no Windows system DLL of the allowed set" >&2; status=1 ;;
  esac
done

for library in "$@"; do
  imports=$("$nm" "$library" | sed -n 's/^.* I __imp_\([A-Za-z]*\)$/\1/p' | sort -u)
  if [ "$imports" != "$expected" ]; then
    echo "$library imports:" >&2
    echo "$imports" >&2
    status=1
  fi
done
exit $status
