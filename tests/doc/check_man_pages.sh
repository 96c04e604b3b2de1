#!/usr/bin/env bash
# Checks the manual pages mox.1 and moxpad.1.
# Usage: check_man_pages.sh MOX MAN-DIR
#
# - groff formats both pages without a single warning (-ww);
# - the sources are plain ASCII, without trailing blanks, without a line that starts with a
#   blank outside an example (roff breaks the line there), without a bare "--" and without
#   an unescaped hyphen at the start of a word (an option must be written "\-");
# - both have the sections NAME, SYNOPSIS, DESCRIPTION, ENVIRONMENT, EXIT STATUS, FILES,
#   EXAMPLES and SEE ALSO, and mox.1 has OPTIONS;
# - every option that "mox --help" names heads an item of mox.1's OPTIONS, and every
#   environment variable it names heads an item of ENVIRONMENT;
# - the version in the header of both pages is the one "mox --version" prints;
# - the examples of mox.1 give the output the page shows. An example is a block of lines
#   starting "$ " (a command) followed by its output; "$ cat FILE" followed by lines makes
#   FILE of those lines; a block holding an interactive session ("$ mox" alone) is not run.
# Without groff there is nothing to format the pages with: the test is skipped (status 77).
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 MOX MAN-DIR" >&2
  exit 2
fi
mox=$1
man_dir=$2
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed: the manual pages cannot be checked"
  exit 77
fi

for page in mox.1 moxpad.1; do
  [ -f "$man_dir/$page" ] || { echo "FAIL: $man_dir/$page does not exist"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Plain text of a page, on lines long enough that nothing wraps.
render() {
  groff -man -Tascii -P-cbu -rLL=250n "$1" 2>/dev/null
}

# The lines of one section of a rendered page (without its heading).
section() {
  awk -v name="$2" '
    /^[A-Z]/ { inside = ($0 == name); next }
    inside { print }' "$1"
}

# The tags of a section's items: the text that starts at the section's indentation, up to
# the item's own text; "-h, --help" gives "-h" and "--help".
tags() {
  section "$1" "$2" | sed -n 's/^       \([^ ].*\)$/\1/p' | sed 's/   .*//' | tr ',' '\n' |
    sed 's/^ *//; s/ .*//' | grep -v '^$'
}

# The fields of a .TH line, one a line, quotes removed.
th_fields() {
  local rest
  rest=$(sed -n 's/^\.TH[[:space:]]*//p' "$1" | head -n 1)
  while [[ $rest =~ ^[[:space:]]*(\"([^\"]*)\"|([^[:space:]\"]+))(.*)$ ]]; do
    if [ -n "${BASH_REMATCH[2]}" ] || [[ ${BASH_REMATCH[1]} == \"* ]]; then
      printf '%s\n' "${BASH_REMATCH[2]}"
    else
      printf '%s\n' "${BASH_REMATCH[3]}"
    fi
    rest=${BASH_REMATCH[4]}
  done
}

if ! help=$("$mox" --help 2>&1) || [ -z "$help" ]; then
  echo "FAIL: $mox --help did not run"
  exit 1
fi
if ! version=$("$mox" --version 2>&1) || [ -z "$version" ]; then
  echo "FAIL: $mox --version did not run"
  exit 1
fi
number=${version##* }

for page in mox.1 moxpad.1; do
  source_file="$man_dir/$page"
  text="$work/$page.txt"

  warnings=$(groff -man -ww -z "$source_file" 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "$page: groff ended with status $status"
  [ -z "$warnings" ] || fail "$page: groff warns:"$'\n'"$warnings"

  bad=$(LC_ALL=C grep -n '[^[:print:][:space:]]' "$source_file" | head -n 5)
  [ -z "$bad" ] || fail "$page: bytes that are not plain ASCII:"$'\n'"$bad"
  bad=$(grep -n '[[:blank:]]$' "$source_file" | head -n 5)
  [ -z "$bad" ] || fail "$page: trailing blanks:"$'\n'"$bad"
  bad=$(awk '/^\.(EX|nf)/ { fixed = 1 } /^\.(EE|fi)/ { fixed = 0 }
             !fixed && /^[ \t]/ { print NR ": " $0 }' "$source_file" | head -n 5)
  [ -z "$bad" ] || fail "$page: lines starting with a blank outside an example:"$'\n'"$bad"
  bad=$(grep -n -e '--' -e '\(^\|[[:space:](["'\'']\)-[[:alpha:]]' "$source_file" |
    grep -v '^[0-9]*:\.\\"' | head -n 5)
  [ -z "$bad" ] || fail "$page: hyphens that should be written \\-:"$'\n'"$bad"

  render "$source_file" >"$text"
  [ -s "$text" ] || { fail "$page: groff gives no text"; continue; }
  needed=(NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
  [ "$page" = mox.1 ] && needed+=(OPTIONS)
  for name in "${needed[@]}"; do
    grep -qx "$name" "$text" || fail "$page: no section $name"
  done

  mapfile -t fields < <(th_fields "$source_file")
  program=${page%.1}
  expected="$program $number"
  [ "$page" = mox.1 ] && expected=$version
  [ "${fields[3]-}" = "$expected" ] ||
    fail "$page: the header gives the version \"${fields[3]-}\", not \"$expected\" (mox --version: $version)"
done

# Every option and environment variable of "mox --help" in mox.1.
options=$(printf '%s\n' "$help" | grep -oE '(^|[][ |])--?[a-z][a-z-]*' | sed 's/^[][ |]*//' | sort -u)
grep -qE '(^| )-( |$)' <<<"$help" && options+=$'\n-'
[ -n "$options" ] || fail "mox --help names no option"
documented=$(tags "$work/mox.1.txt" OPTIONS)
while read -r option; do
  [ -n "$option" ] || continue
  grep -qxF -- "$option" <<<"$documented" || fail "mox.1: OPTIONS has no item for $option"
done <<<"$options"
variables=$(printf '%s\n' "$help" | grep -oE '\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b' | sort -u)
documented=$(tags "$work/mox.1.txt" ENVIRONMENT)
while read -r variable; do
  [ -n "$variable" ] || continue
  grep -qxF -- "$variable" <<<"$documented" || fail "mox.1: ENVIRONMENT has no item for $variable"
done <<<"$variables"

# The examples of mox.1, run in a directory of their own with this mox first on PATH, as
# "mox" whatever the file is called.
mox_dir="$work/bin"
mkdir "$mox_dir"
ln -s "$(cd "$(dirname "$mox")" && pwd)/$(basename "$mox")" "$mox_dir/mox"
ran=0
run_block() {
  local -a lines=("$@")
  local i=0 n=${#lines[@]} line command expected actual dir
  for line in "${lines[@]}"; do
    [ "$line" = '$ mox' ] && return
  done
  dir=$(mktemp -d "$work/example.XXXXXX")
  while [ "$i" -lt "$n" ]; do
    command=${lines[$i]#\$ }
    i=$((i + 1))
    expected=""
    while [ "$i" -lt "$n" ] && [[ ${lines[$i]} != '$ '* ]]; do
      expected+="${lines[$i]}"$'\n'
      i=$((i + 1))
    done
    if [[ $command =~ ^cat\ ([^ ]+)$ ]]; then
      printf '%s' "$expected" >"$dir/${BASH_REMATCH[1]}"
      continue
    fi
    actual=$(cd "$dir" && PATH="$mox_dir:$PATH" timeout 20 bash -c "$command" 2>&1 </dev/null)
    ran=$((ran + 1))
    [ "$actual"$'\n' = "$expected" ] || [ -z "$actual$expected" ] ||
      fail "mox.1: the example \"$command\" gives"$'\n'"$actual"$'\n'"instead of"$'\n'"${expected%$'\n'}"
  done
}
block=()
while IFS= read -r line; do
  if [[ $line == '           '* ]]; then
    block+=("${line#           }")
  elif [ ${#block[@]} -gt 0 ]; then
    run_block "${block[@]}"
    block=()
  fi
done < <(section "$work/mox.1.txt" EXAMPLES; echo)
[ $ran -gt 0 ] || fail "mox.1: no example was found to run"

if [ $failures -gt 0 ]; then
  echo "$failures problem(s) in the manual pages"
  exit 1
fi
echo "manual pages: ok ($ran example commands run)"
