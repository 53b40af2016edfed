#!/usr/bin/env bash
# The man page and the bash and zsh completions that the build writes: man
# renders the page, it has a section for each subcommand that `slotlog
# --help` lists, naming every option of that subcommand's --help, its
# EXAMPLES, ENVIRONMENT, FILES and SEE ALSO, and the JSON fields cat --json
# writes; bash completion offers the subcommands, help and its subcommands,
# each one's options and the values of those that take only some.
#
#   manual_test.sh <slotlog> <slotlog.1 or .1.gz> <bash completion> <zsh completion> <fixtures>
set -u
slotlog=$1 page=$2 bash_completion=$3 zsh_completion=$4 fixtures=$5
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The subcommands and, for each, its options as --help shows them.
commands=$("$slotlog" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "slotlog --help lists no subcommands"
help_options() {
    "$slotlog" "$@" --help | sed -n '/^Options:/,$p' |
        grep -oE '^  (-[A-Za-z0-9],)?--[A-Za-z0-9][A-Za-z0-9-]*' | tr ',' ' '
}

# man renders it, without warnings, in plain ASCII here.
rendered=$(LC_ALL=C MANWIDTH=200 man --warnings -l "$page" 2>"${TMPDIR:-/tmp}/manual_test.$$")
status=$?
warnings=$(cat "${TMPDIR:-/tmp}/manual_test.$$")
rm -f "${TMPDIR:-/tmp}/manual_test.$$"
[ $status -eq 0 ] || fail "man -l $page exited $status"
[ -z "$warnings" ] || fail "man -l $page warns: $warnings"
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES ENVIRONMENT FILES "SEE ALSO"; do
    grep -qx "$section" <<<"$rendered" || fail "man page: no section $section"
done
grep -q '^ *slotlog - ' <<<"$rendered" || fail "man page: no 'slotlog - ...' NAME line"

environment=$(awk '$0 == "ENVIRONMENT" { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$rendered")
for variable in SLOTLOG_PAGER PAGER NO_COLOR XDG_RUNTIME_DIR; do
    grep -qE "^ +$variable\b" <<<"$environment" || fail "man page: ENVIRONMENT does not name $variable"
done

# The page's text of one subcommand: from its section heading to the next.
man_section() {
    local heading="SLOTLOG ${1^^}"
    awk -v heading="$heading" '$0 == heading { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$rendered"
}

# What bash completion offers for a command line whose last word is being typed.
complete_line() {
    bash --norc --noprofile -c '
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _slotlog slotlog "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' completion "$bash_completion" "$@"
}

registered=$(bash --norc --noprofile -c 'source "$1"; complete -p slotlog' completion "$bash_completion")
[[ $registered == *"-F _slotlog"*" slotlog" ]] || fail "bash: 'complete -p slotlog' says '$registered'"

offered=$(complete_line slotlog "")
for command in $commands; do
    grep -qx "$command" <<<"$offered" || fail "bash: 'slotlog <TAB>' does not offer $command"
done
[ "$(complete_line slotlog ch)" = check ] || fail "bash: 'slotlog ch<TAB>' gives '$(complete_line slotlog ch)'"

for command in $commands; do
    section=$(man_section "$command")
    [ -n "$section" ] || fail "man page: no section SLOTLOG ${command^^}"
    offered=$(complete_line slotlog "$command" -)
    for option in $(help_options "$command"); do
        grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$section" ||
            fail "man page: section SLOTLOG ${command^^} does not name $option"
        grep -qx -- "$option" <<<"$offered" || fail "bash: 'slotlog $command -<TAB>' does not offer $option"
    done
done

# The fields cat --json writes, each named where the page describes --json.
json_help=$(man_section cat | awk '/^ +--json/ { on = 1; print; next } on && /^ +-/ { exit } on')
fields=$("$slotlog" cat --json "$fixtures/sound_ring.log" | jq -r 'keys_unsorted[]' | sort -u)
[ -n "$fields" ] || fail "cat --json wrote no fields"
for field in $fields; do
    grep -qw -- "$field" <<<"$json_help" || fail "man page: --json does not name the field $field"
done

# help and the commands after it; the values of an option that takes only some.
complete_line slotlog "" | grep -qx help || fail "bash: 'slotlog <TAB>' does not offer help"
offered=$(complete_line slotlog help "")
for command in $commands; do
    grep -qx "$command" <<<"$offered" || fail "bash: 'slotlog help <TAB>' does not offer $command"
done
[ "$(complete_line slotlog help ta)" = tail ] || fail "bash: 'slotlog help ta<TAB>'"
for line in "cat --color" "tail --colour" "monitor --color"; do
    # shellcheck disable=SC2086
    offered=$(complete_line slotlog $line "" | tr '\n' ' ')
    [ "$offered" = "auto always never " ] || fail "bash: 'slotlog $line <TAB>' gives '$offered'"
done
offered=$(complete_line slotlog tail --facility loc | tr '\n' ' ')
[ "$offered" = "local0 local1 local2 local3 local4 local5 local6 local7 " ] ||
    fail "bash: 'slotlog tail --facility loc<TAB>' gives '$offered'"

# File names where a file goes, and after an option that takes a value.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/app.log"
for line in "cat $work/ap" "tail --state $work/ap" "trace -o $work/ap"; do
    # shellcheck disable=SC2086
    offered=$(complete_line slotlog $line)
    [ "$offered" = "$work/app.log" ] || fail "bash: 'slotlog $line<TAB>' gives '$offered'"
done
[ "$(complete_line slotlog tail --st)" = --state ] || fail "bash: 'slotlog tail --st<TAB>'"

# zsh reads its completion, which names every subcommand.
if command -v zsh >/dev/null; then
    zsh -n "$zsh_completion" || fail "zsh cannot parse $zsh_completion"
    head -n 1 "$zsh_completion" | grep -qx '#compdef slotlog' || fail "zsh: no '#compdef slotlog' line"
    for command in $commands help; do
        grep -q "^ *'$command:" "$zsh_completion" || fail "zsh: no subcommand $command"
    done
    grep -q "(auto always never)" "$zsh_completion" || fail "zsh: no values of --color"
fi

if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "man page and completions: $(wc -w <<<"$commands") subcommands checked"
