#!/usr/bin/env bash
# The bash completion of rd-exec against the program itself: every option its help lists is
# offered, values are completed by kind, and nothing is offered among the box's commands.
#   exec-completion-test.sh <rd-exec> <completion script>
set -uo pipefail
exe="$(realpath "$1")"
# shellcheck source=/dev/null
source "$2"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The completions for a command line whose last word is being typed.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _rd_exec
  printf '%s\n' "${COMPREPLY[@]}"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir logs
touch shop.txt

# Every long option of the help (in English, whatever the machine's locale).
options="$(LANGUAGE=en "$exe" --help | grep -oE '^  (-[a-z?], )*--[a-z-]+' | grep -oE -- '--[a-z-]+$')"
[ -n "$options" ] || fail "no option found in rd-exec --help"
offered="$(complete_line rd-exec --)"
for option in $options; do
  grep -qxF -- "$option" <<<"$offered" || fail "$option of the help is not offered"
done

check() { # expected (one a line, sorted) then the line
  local expected="$1"; shift
  local got
  got="$(complete_line "$@" | sort)"
  [ "$got" = "$expected" ] || fail "'$*': offered [$got], expected [$expected]"
}
check "--settle" rd-exec --se
check "$(printf '%s\n' - logs shop.txt | sort)" rd-exec --targets ""
check "logs" rd-exec --out ""
check "shop.txt" rd-exec --password-file sh
check "" rd-exec --user demo --target 1 -- --
check "" rd-exec --user ""
check "$(printf '%s\n' logs shop.txt | sort)" rd-exec --push ""
check "shop.txt" rd-exec --pull /data/x --to sh
check "" rd-exec --push shop.txt --to /data/
check "" rd-exec --pull ""

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "bash completion of rd-exec: all checks passed"
