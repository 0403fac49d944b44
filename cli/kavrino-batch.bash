# bash completion for kavrino-batch, installed as share/bash-completion/completions/kavrino-batch.
# The options agree with the --help text of cli/batchargs.cpp (BatchUsage) and with the manual page
# docs/man/kavrino-batch.1.in; tests/cli/manpages_test.cpp compares them.

_kavrino_batch() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options='--out --prefix --name --start --size --fit --no-enlarge --quality --max-bytes --no-clobber --jobs
                   --files-from -0 --null --auto-orient --keep-icc --strict --progress --no-progress --version -h
                   --help --'
    local i
    COMPREPLY=()

    # After "--" every word is a FILE.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _kavrino_batch_photos "$cur"
            return
        fi
    done

    # --out=DIR: bash splits the word at "=", so the option is one word further back.
    [[ $cur == = ]] && cur=
    [[ $prev == = && COMP_CWORD -ge 2 ]] && prev=${COMP_WORDS[COMP_CWORD - 2]}

    case $prev in
        --out)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$(_kavrino_batch_home "$cur")")
            return
            ;;
        --files-from)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
            return
            ;;
        --size | --fit)
            mapfile -t COMPREPLY < <(compgen -W '800x600 1024x768 1280x720 1920x1080' -- "$cur")
            return
            ;;
        --quality)
            mapfile -t COMPREPLY < <(compgen -W '70 80 85 90' -- "$cur")
            return
            ;;
        --max-bytes)
            mapfile -t COMPREPLY < <(compgen -W '100K 200K 500K 1M 2M' -- "$cur")
            return
            ;;
        --jobs)
            mapfile -t COMPREPLY < <(compgen -W "1 $(nproc 2>/dev/null || echo 2)" -- "$cur")
            return
            ;;
        --prefix | --name | --start)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    _kavrino_batch_photos "$cur"
}

# The word with a leading ~ or $HOME (or ${HOME}) written out as the home folder, as the shell
# will expand it: compgen takes neither, and the folder found replaces the word whole.
_kavrino_batch_home() {
    local word=$1
    case $word in
        \~ | \~/*) word=$HOME${word:1} ;;
        \$HOME | \$HOME/*) word=$HOME${word:5} ;;
        \$\{HOME\} | \$\{HOME\}/*) word=$HOME${word:7} ;;
    esac
    printf '%s' "$word"
}

# Folders, and files whose names end as a picture kavrino-batch reads (.jpg, .jpeg, .heic, .heif, .hif,
# .avif, .png, .webp) in any letter case; the program itself tells each file's format by its content.
_kavrino_batch_photos() {
    local f
    compopt -o filenames 2>/dev/null
    while IFS= read -r f; do
        if [[ -d $f ]]; then
            COMPREPLY+=("$f")
        else
            case ${f,,} in *.jpg | *.jpeg | *.heic | *.heif | *.hif | *.avif | *.png | *.webp) COMPREPLY+=("$f") ;; esac
        fi
    done < <(compgen -f -- "$(_kavrino_batch_home "$1")")
}

complete -F _kavrino_batch kavrino-batch
