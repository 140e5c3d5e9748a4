# bash completion for tidra-cli

# The key roots for a key being typed. They end in a backslash, which the shell would eat: each
# is offered quoted as the shell reads it back (HKEY_USERS\\), and matched against what was typed
# so far read the same way.
_tidra_cli_roots() {
    local root typed=${1//\\\\/\\}
    for root in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER HKEY_CLASSES_ROOT HKEY_USERS \
                HKEY_CURRENT_CONFIG; do
        [[ $root\\ == "$typed"* ]] && COMPREPLY+=("$(printf %q "$root\\")")
    done
    compopt -o nospace 2>/dev/null
}

_tidra_cli() {
    local cur prev command word i
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    # The command given so far, passing over --prefix and its value.
    command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --prefix) ((i++)) ;;
            clean | export | restore | prefixes | keep | history | undo) command=$word; break ;;
        esac
    done

    case $prev in
        --prefix)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return ;;
        --backup)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
        --time-zone | --country)
            return ;;
        --keep)
            _tidra_cli_roots "$cur"
            return ;;
    esac

    local global="--prefix --every-prefix --help --version"
    case $command in
        '')
            mapfile -t COMPREPLY < <(compgen -W "clean export restore prefixes keep history undo $global" -- "$cur") ;;
        clean)
            mapfile -t COMPREPLY < <(compgen -W "--user-software --machine-software --msdos
                --old-application --win16-bad-application --win32-bad-application --time-zone
                --country --info-tips --cursor-data --all -n --dry-run --backup -q --quiet --keep $global" -- "$cur") ;;
        export)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "$global" -- "$cur")
            else
                _tidra_cli_roots "$cur"
            fi ;;
        restore)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "-n --dry-run --force $global" -- "$cur")
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -X '!*.[rR][eE][gG]' -- "$cur"; compgen -d -- "$cur")
            fi ;;
        prefixes)
            mapfile -t COMPREPLY < <(compgen -W "--json --help" -- "$cur") ;;
        keep)
            # keep ACTION [KEY [VALUE]]: the action, then a key for add and remove.
            local action=
            for ((i++; i < COMP_CWORD; i++)); do
                [[ ${COMP_WORDS[i]} != -* ]] && { action=${COMP_WORDS[i]}; break; }
            done
            if [[ -z $action ]]; then
                mapfile -t COMPREPLY < <(compgen -W "list add remove --help" -- "$cur")
            elif [[ $action != list && $prev == "$action" ]]; then
                _tidra_cli_roots "$cur"
            fi ;;
        history)
            mapfile -t COMPREPLY < <(compgen -W "--json $global" -- "$cur") ;;
        undo)
            mapfile -t COMPREPLY < <(compgen -W "-n --dry-run $global" -- "$cur") ;;
    esac
}
complete -F _tidra_cli tidra-cli
