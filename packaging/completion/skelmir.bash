# bash completion for skelmir.
#
# Commands, options and what each option takes are read from the program's
# own --help each time, so commands and options added later complete with no
# edit here. What --help says decides what is offered: the names of a
# TEXT:{a,b} choice; the size names a SIZE's description lists (and any
# `word` it quotes); capture devices where it says "from --list-devices";
# nothing for any other named type (INT, FLOAT, RATE, DIGITS...); file
# names for TEXT, by kind: audio files for a command's input, .ini files
# for settings, .svp files for the plug-in. File names are offered as they
# are, whatever characters they hold.

# Reads a skelmir help text on stdin and prints one line per entry, fields
# separated by the unit separator (\037, never in a help text; a tab would
# not do, as read merges empty fields between tabs):
#   command     NAME    SUMMARY
#   option      NAMES   TYPE    DESCRIPTION   (NAMES like -o,--output; TYPE
#                                              empty for a flag)
#   positional  NAME    TYPE    DESCRIPTION
_skelmir_entries() {
    awk '
        function flush() {
            if (kind == "") return
            n = split(left, word, " ")
            type = ""
            # A value-taking entry names its type (TEXT, INT=60, TEXT:{a,b});
            # "Excludes:" and the like are notes, not types.
            if (n > 1 && word[2] ~ /^[A-Z][A-Z0-9_]*([:=].*)?$/ && word[2] !~ /:$/) type = word[2]
            if (kind == "command") print kind "\037" word[1] "\037" desc
            else print kind "\037" word[1] "\037" type "\037" desc
            kind = ""
        }
        /^[A-Za-z][A-Za-z -]*:$/ { flush(); section = $0; next }
        /^$/ { flush(); section = ""; next }
        /^  [^ ]/ {
            flush()
            if (section == "") next
            line = substr($0, 3)
            if (match(line, /   */)) { left = substr(line, 1, RSTART - 1); desc = substr(line, RSTART + RLENGTH) }
            else { left = line; desc = "" }
            if (left ~ /^-/) kind = "option"
            else if (section == "Subcommands:") kind = "command"
            else if (section == "Positionals:") kind = "positional"
            next
        }
        /^   *[^ ]/ { if (kind != "" && desc == "") { desc = $0; sub(/^ */, "", desc) } next }
        END { flush() }
    '
}

# The size names a SIZE's description lists: "or a name: 720p 1080p (16:9),
# each also NAME-vertical (9:16) and NAME-square" gives 720p, 720p-vertical,
# 720p-square, 1080p, ...; words it quotes in backticks (`native`) too.
_skelmir_size_names() {
    local desc=$1 rest names n s
    local -a suffixes=() out=()
    if [[ $desc == *"or a name: "* ]]; then
        rest=${desc#*or a name: }
        names=${rest%%(*}
        while [[ $rest =~ NAME-([a-z]+)(.*) ]]; do
            suffixes+=("${BASH_REMATCH[1]}")
            rest=${BASH_REMATCH[2]}
        done
        for n in $names; do
            out+=("$n")
            for s in "${suffixes[@]}"; do out+=("$n-$s"); done
        done
    fi
    rest=$desc
    while [[ $rest =~ \`([^\`]+)\`(.*) ]]; do
        out+=("${BASH_REMATCH[1]}")
        rest=${BASH_REMATCH[2]}
    done
    echo "${out[*]}"
}

# What a value is, from its entry's TYPE and DESCRIPTION: audio, ini, svp,
# file, devices, none, or "words W1 W2 ...".
_skelmir_value_kind() {
    case $2 in
        "Audio file"*) echo audio; return ;;
        "Settings file"*) echo ini; return ;;
        "Plug-in file"*) echo svp; return ;;
        *"from --list-devices"*) echo devices; return ;;
    esac
    case $1 in
        *"{"*"}"*)
            local list=${1#*\{}
            list=${list%%\}*}
            echo "words ${list//,/ }"
            ;;
        SIZE*) echo "words $(_skelmir_size_names "$2")" ;;
        TEXT*) echo file ;;
        *) echo none ;;
    esac
}

# Fills COMPREPLY with the WORDS that start with CUR, each as it is.
_skelmir_offer() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# A word as the shell will read it: quotes and backslashes taken away, so
# that `a\ song` and "a song" both name a song.
_skelmir_dequote() {
    local typed=$1 plain="" c quote="" i
    for ((i = 0; i < ${#typed}; i++)); do
        c=${typed:i:1}
        if [[ -n $quote ]]; then
            if [[ $c == "$quote" ]]; then
                quote=""
            elif [[ $quote == '"' && $c == "\\" ]] && ((i + 1 < ${#typed})); then
                i=$((i + 1))
                plain+=${typed:i:1}
            else
                plain+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        elif [[ $c == "\\" ]]; then
            i=$((i + 1))
            plain+=${typed:i:1}
        else
            plain+=$c
        fi
    done
    printf '%s' "$plain"
}

# Fills COMPREPLY with what fits a value of the given kind, for COMMAND of
# PROGRAM.
_skelmir_complete_value() {
    local kind=$1 cur=$2 prog=$3 command=$4 f
    COMPREPLY=()
    case $kind in
        none) return ;;
        words\ *)
            _skelmir_offer "${kind#words }" "$cur"
            return
            ;;
        devices)
            local devices
            devices=$("$prog" "$command" --list-devices 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $2 }')
            _skelmir_offer "$devices" "$cur"
            return
            ;;
    esac
    compopt -o filenames 2>/dev/null
    # The names that start with the word, matched by the shell itself with
    # the word quoted: [, *, ? and spaces in it are themselves, and each
    # name is one entry, newlines and all.
    local word
    word=$(_skelmir_dequote "$cur")
    if [[ $word == "~/"* ]]; then word=$HOME/${word#\~/}; fi
    local options
    options=$(shopt -p nullglob)
    shopt -s nullglob
    local -a found=("$word"*)
    eval "$options"
    for f in "${found[@]}"; do
        [[ $f == . || $f == .. || $f == */. || $f == */.. ]] && continue
        if [[ -d $f ]]; then
            COMPREPLY+=("$f")
            continue
        fi
        case $kind in
            audio)
                case ${f,,} in
                    *.wav | *.wave | *.flac | *.ogg | *.oga | *.opus | *.mp3 | *.aif | *.aiff | *.aifc | *.au | *.caf | *.w64 | *.rf64) ;;
                    *) continue ;;
                esac
                ;;
            ini) [[ ${f,,} == *.ini ]] || continue ;;
            svp) [[ ${f,,} == *.svp ]] || continue ;;
        esac
        COMPREPLY+=("$f")
    done
}

_skelmir() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prog=${COMP_WORDS[0]}
    if [[ $prog == "~/"* ]]; then prog=$HOME/${prog#\~/}; fi
    COMPREPLY=()

    # The command: the first word after the program that the program lists.
    local entries command="" i j
    entries=$("$prog" --help 2>/dev/null | _skelmir_entries) || return 0
    local -a commands=() top_options=()
    while IFS=$'\037' read -r kind name _; do
        [[ $kind == command ]] && commands+=("$name")
        [[ $kind == option ]] && top_options+=("${name//,/ }")
    done <<<"$entries"
    for ((i = 1; i < COMP_CWORD; i++)); do
        for j in "${commands[@]}"; do
            if [[ ${COMP_WORDS[i]} == "$j" ]]; then
                command=$j
                break 2
            fi
        done
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _skelmir_offer "${top_options[*]}" "$cur"
        else
            _skelmir_offer "${commands[*]}" "$cur"
        fi
        return 0
    fi

    # The command's options (name -> type and description) and positionals.
    entries=$("$prog" "$command" --help 2>/dev/null | _skelmir_entries) || return 0
    local -A type=() about=()
    local -a names=() positional_kinds=()
    local kind name t d n
    while IFS=$'\037' read -r kind name t d; do
        if [[ $kind == option ]]; then
            for n in ${name//,/ }; do
                names+=("$n")
                type[$n]=$t
                about[$n]=$d
            done
        elif [[ $kind == positional ]]; then
            positional_kinds+=("$(_skelmir_value_kind "$t" "$d")")
        fi
    done <<<"$entries"

    # The option whose value is being typed: "--opt VALUE" or "--opt=VALUE"
    # (bash splits the latter at the "=").
    local option=""
    if [[ $cur == "=" && $COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif [[ ${COMP_WORDS[COMP_CWORD - 1]} == "=" && $COMP_CWORD -ge 3 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    if [[ -n $option && -n ${type[$option]-} ]]; then
        _skelmir_complete_value "$(_skelmir_value_kind "${type[$option]}" "${about[$option]}")" "$cur" "$prog" \
            "$command"
        return 0
    fi

    if [[ $cur == -* ]]; then
        _skelmir_offer "${names[*]}" "$cur"
        return 0
    fi

    # A positional: count the ones before this word, skipping option values.
    local count=0 word
    for ((i = i + 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            if [[ -n ${type[$word]-} ]]; then
                # Its value follows, after an "=" or as the next word.
                [[ ${COMP_WORDS[i + 1]-} == "=" ]] && i=$((i + 1))
                i=$((i + 1))
            fi
            continue
        fi
        count=$((count + 1))
    done
    local last=$((${#positional_kinds[@]} - 1))
    if ((last < 0)); then return 0; fi
    if ((count > last)); then count=$last; fi
    _skelmir_complete_value "${positional_kinds[count]}" "$cur" "$prog" "$command"
    return 0
}

complete -F _skelmir skelmir
