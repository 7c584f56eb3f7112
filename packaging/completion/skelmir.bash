# bash completion for skelmir.
#
# Commands, options and what each option takes are read from the program's
# own --help each time, so commands and options added later complete with no
# edit here. File names are offered by kind: audio files for a command's
# input, .ini files for settings, .svp files for the plug-in.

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

# What a value is, from its entry's TYPE and DESCRIPTION: audio, ini, svp,
# file, none, or "words W1 W2 ...".
_skelmir_value_kind() {
    case $2 in
        "Audio file"*) echo audio; return ;;
        "Settings file"*) echo ini; return ;;
        "Plug-in file"*) echo svp; return ;;
        *WIDTHxHEIGHT*) echo "words 640x480 1280x720 1920x1080 3840x2160"; return ;;
    esac
    case $1 in
        *"{"*"}"*)
            local list=${1#*\{}
            list=${list%%\}*}
            echo "words ${list//,/ }"
            ;;
        INT* | UINT* | FLOAT* | NUMBER*) echo none ;;
        *) echo file ;;
    esac
}

# Fills COMPREPLY with what fits a value of the given kind.
_skelmir_complete_value() {
    local kind=$1 cur=$2 f
    COMPREPLY=()
    case $kind in
        none) return ;;
        words\ *)
            COMPREPLY=($(compgen -W "${kind#words }" -- "$cur"))
            return
            ;;
    esac
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    for f in $(compgen -f -- "$cur"); do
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
            COMPREPLY=($(compgen -W "${top_options[*]}" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "${commands[*]}" -- "$cur"))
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
        _skelmir_complete_value "$(_skelmir_value_kind "${type[$option]}" "${about[$option]}")" "$cur"
        return 0
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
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
    _skelmir_complete_value "${positional_kinds[count]}" "$cur"
    return 0
}

complete -F _skelmir skelmir
