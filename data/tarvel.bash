# Bash completion of tarvel: the command words, then each command's options; a folder after -o
# Bash completion of tarvel: the command words, then each command's options; a folder after -o
# (--output, --output=), a number of files after -j (--jobs, --jobs=), lf or crlf after --eol
# (--eol=), an encoding after --encoding (--encoding=), a file after --files-from (--files-from=)
# and anywhere else. Loaded by bash-completion, whose helpers it uses.

_tarvel() {
    local cur prev words cword split
    _init_completion -s || return

    if [ "$cword" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'unix2dos dos2unix fix check info --help -h --version' -- "$cur"))
        return
    fi

    local options
    case ${words[1]} in
    unix2dos | dos2unix) options='-o --output -i --in-place --force --no-sync -j --jobs -r --recursive -v --verbose --no-ignore --include --exclude -q --quiet -k --keep-date --add-eol --files-from -0 --null --encoding -h --help --' ;;
    fix) options='--eol --add-eol -o --output -i --in-place --force --no-sync -j --jobs -r --recursive -v --verbose --no-ignore --include --exclude -q --quiet -k --keep-date --files-from -0 --null --encoding -h --help --' ;;
    check) options='--eol --add-eol -j --jobs -r --recursive -v --verbose --no-ignore --include --exclude -q --quiet --files-from -0 --null --encoding -h --help --' ;;
    info) options='-r --recursive -v --verbose --no-ignore --include --exclude --porcelain -0 --null --encoding -h --help --' ;;
    *) return ;;
    esac

    # After "--" every word is a file.
    local i
    for ((i = 2; i < cword; i++)); do
        if [ "${words[i]}" = -- ]; then
            _filedir
            return
        fi
    done

    if [ "${words[1]}" != info ] && [[ $prev == @(-o|--output) ]]; then
        _filedir -d
        return
    fi
    if [ "${words[1]}" != info ] && [[ $prev == @(-j|--jobs) ]]; then
        # The processors' count may be one of the usual counts already: offered once.
        COMPREPLY=($(compgen -W "$(printf '%s\n' 1 2 4 8 "$(nproc 2>/dev/null)" | sort -nu)" -- "$cur"))
        return
    fi
    # The list of names of --files-from (--files-from=) is a file, or - for standard input.
    if [ "${words[1]}" != info ] && [ "$prev" = --files-from ]; then
        _filedir
        return
    fi
    if [ "$prev" = --encoding ]; then
        COMPREPLY=($(compgen -W 'utf-16le utf-16be utf-32le utf-32be' -- "$cur"))
        return
    fi
    # The line break of --eol (--eol=).
    if [ "$prev" = --eol ]; then
        COMPREPLY=($(compgen -W 'lf crlf' -- "$cur"))
        return
    fi
    # "--quiet=" and the like take no value.
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _filedir
}
complete -F _tarvel tarvel
