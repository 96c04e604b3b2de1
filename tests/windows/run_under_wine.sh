#!/usr/bin/env bash
# The Windows build of mox under Wine: every language test file (tests/script) with its
# expectations, in the default mode and in plain mode, the command line's contract, and mox
# at a console.
# Usage: run_under_wine.sh BUILD-WINDOWS-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tests=$(cd "$(dirname "$0")/.." && pwd)
exe=$build/mox.exe
[ -x "$exe" ] || [ -f "$exe" ] || { echo "no $exe"; exit 1; }

# A prefix of our own, made once; a persistent wineserver keeps each later start quick.
# No Mono or Gecko: nothing here needs them, and their installers would ask.
# Debian's wine64 package keeps its programs in /usr/lib/wine.
export PATH=/usr/lib/wine:$PATH
export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
started=$(date +%s)
wine64 wineboot -i >/dev/null 2>&1 || true
# The server wineboot started ends on its own a few seconds later, resetting any client
# that connects just then ("wine client error: recvmsg"): it goes first, and the one that
# stays is started after it.
timeout 30 wineserver -w 2>/dev/null || true  # a persistent one left behind stays
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

status=0
export MOX_RUNNER=wine64 MOX_TEST_PLATFORM=windows
files=$(cd "$tests/script" && find . -name '*.mox' | sort)
for mode in default plain; do
  if [ "$mode" = plain ]; then export MOX_PLAIN=1; else unset MOX_PLAIN; fi
  # shellcheck disable=SC2086 # one file a word
  if ! printf '%s\n' $files | xargs -P "$(nproc)" -I{} sh -c \
      'out=$(python3 "$0" "$1" "$2/{}" 2>&1) || { echo "FAIL {} ($3): $out"; exit 1; }' \
      "$tests/run_script_test.py" "$exe" "$tests/script" "$mode"; then
    status=1
  fi
done
unset MOX_PLAIN
count=$(printf '%s\n' $files | wc -l)

# The command line: -e, arguments into argv, standard input, exit statuses, bytes as they are.
expect() {  # NAME EXPECTED-STATUS EXPECTED-OUTPUT COMMAND...
  local name=$1 want_status=$2 want=$3 got rc=0
  shift 3
  got=$("$@" 2>&1) || rc=$?
  # Wine's server going away in the middle fails a run at random: that run is made again.
  case "$got" in *"wine client error"*) rc=0; got=$("$@" 2>&1) || rc=$? ;; esac
  if [ "$rc" != "$want_status" ] || [ "$got" != "$want" ]; then
    echo "FAIL cli: $name: status $rc, output $(printf '%q' "$got")"
    status=1
  fi
}
cd "$build"
expect "-e" 0 42 wine64 "$exe" -e 'print [expr 6 * 7]'
expect "argv" 0 "a {b c}" wine64 "$exe" -e 'print $argv' a "b c"
expect "exit N" 7 "" wine64 "$exe" -e 'exit 7'
expect "an error" 1 "MOX Error: unknown function nosuch" wine64 "$exe" -e nosuch
version=$(sed -n 's/^project(moxpad VERSION \([0-9.]*\).*/\1/p' "$tests/../CMakeLists.txt")
expect "--version" 0 "mox $version" wine64 "$exe" --version
expect "standard input" 0 piped sh -c "printf 'print piped\n' | wine64 '$exe' -"
expect "--max-time" 1 "MOX Error: interrupted" wine64 "$exe" --max-time 0.2 -e 'while 1 {}'
expect "--max-value" 1 "MOX Error: out of memory" wine64 "$exe" --max-value 100 -e 'set s x; while 1 {set s $s$s}'
expect "--plain" 0 3 wine64 "$exe" --plain -e 'print [expr 1 + 2]'
first_line() {  # STATUS-WANTED LINE-WANTED ARGS...: the first line of mox's output
  local want_status=$1 want=$2 got rc=0
  shift 2
  got=$(wine64 "$exe" "$@" 2>&1) || rc=$?
  if [ "$rc" != "$want_status" ] || [ "${got%%$'\n'*}" != "$want" ]; then
    echo "FAIL cli: $*: status $rc, first line ${got%%$'\n'*}"
    status=1
  fi
}
first_line 0 "usage: mox [OPTION...] FILE [ARG...]     run a script file" --help
first_line 2 "mox: unknown option --bogus" --bogus
# Arguments and file names are UTF-8 bytes, as on Linux (the manifest's code page).
expect "a UTF-8 argument" 0 "2 é" wine64 "$exe" -e 'print [length [index $argv 0]] [index $argv 0]' é
expect "a UTF-8 file name" 0 kept wine64 "$exe" -e 'store é.txt kept; print [read é.txt]'
[ -f "é.txt" ] || { echo "FAIL cli: the file é.txt was stored under another name"; status=1; }
rm -f "é.txt"
# Windows paths, with either separator and a drive; a script with CR LF line ends reads as
# it does on Linux, where CR is a blank.
mkdir -p sub
expect "paths" 0 "hi 1" wine64 "$exe" -e \
  'store sub\\x.txt hi; print [read sub/x.txt] [expr {[length [read C:/windows/win.ini]] > 0}]'
rm -rf sub
printf 'print a\r\nsource lib.mox\r\n' >crlf.mox
printf 'print b\r\n' >lib.mox
expect "CR LF sources" 0 $'a\nb' wine64 "$exe" crlf.mox
rm -f crlf.mox lib.mox
# No LF becomes CR LF on the way out, and a file stored and read keeps its bytes.
bytes=$(wine64 "$exe" -e 'store lf.txt "a\nb"; write [read lf.txt]; print' | od -An -c | tr -s ' ')
[ "$bytes" = " a \n b \n" ] || { echo "FAIL cli: bytes out: $bytes"; status=1; }
rm -f lf.txt
# At a console: Ctrl+C through the console control handler, the interactive session, typed
# UTF-8 and Ctrl+Z. Wine's console host reads a pseudo-terminal that the script types on.
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -o "$build/console_keys.exe" \
  "$tests/windows/console_keys.c"
python3 "$tests/windows/console_session.py" "$exe" "$build/console_keys.exe" || status=1

echo "under Wine: $count language test files in two modes and the command line," \
     "$(( $(date +%s) - started )) s"
exit $status
