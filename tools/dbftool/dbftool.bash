# Bash completion for dbftool: commands, each command's options, table files (*.dbf) and the
# files that options name.

_dbftool() {
  local cur prev words cword
  _init_completion || return

  local commands="append check create delete dump edit eval export help import index info
    install-data list reindex seek walk"

  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]}
  case $prev in
    --csv)
      _filedir csv
      return
      ;;
    --sqlite)
      _filedir '@(sqlite|sqlite3|db)'
      return
      ;;
    --sql)
      _filedir sql
      return
      ;;
    --keys)
      _filedir
      return
      ;;
    --delimiter)
      COMPREPLY=($(compgen -W "',' ';' tab" -- "$cur"))
      return
      ;;
    --level)
      COMPREPLY=($(compgen -W "3 4" -- "$cur"))
      return
      ;;
    --index | --filter | --locate | --ldid)
      return
      ;;
  esac

  local options=""
  case $command in
    help)
      [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
      return
      ;;
    info) options="--json" ;;
    dump) options="--database --deleted" ;;
    create) options="--level --ldid" ;;
    index) options="--unique --primary --descending" ;;
    walk) options="--reverse" ;;
    seek) options="--database --partial --keys" ;;
    eval) options="--raw --ignore-case" ;;
    import) options="--delimiter" ;;
    append | edit | delete) options="--database" ;;
    list) options="--database --index --filter --locate --partial --ignore-case" ;;
    export) options="--csv --sqlite --sql --postgres --append --excel-fr --deleted --replace" ;;
    install-data)
      _filedir -d
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    return
  fi
  # The table first, then (for import) the CSV file.
  if [[ $cword -eq 2 ]]; then
    _filedir dbf
  elif [[ $command == import ]]; then
    _filedir csv
  fi
} && complete -F _dbftool dbftool
