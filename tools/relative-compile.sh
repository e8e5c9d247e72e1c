#!/usr/bin/env bash
# Compiler launcher: runs the compile command given after the source tree's
# folder with that folder, wherever an argument names it, named relative to
# the build folder the command runs in, as a compiler cache with a base folder
# does. The compiler writes the names it is given into the object (the address
# sanitizer's module names among them, whose length moves everything after
# them), so the program is then laid out alike on every clone.
root="$1"
shift
rel="$(realpath -m --relative-to="$PWD" "$root")"
# Macro definitions keep their paths whole: the programs built read them at
# run time, from whatever folder they run in.
args=()
for arg in "$@"; do
  case "$arg" in
    -D*) args+=("$arg") ;;
    # Also whole: a batch of a unity build includes its sources by whole names
    -fmacro-prefix-map=*) args+=("$arg" "${arg//"$root/"/"$rel/"}") ;;
    *) args+=("${arg//"$root/"/"$rel/"}") ;;
  esac
done
exec "${args[@]}"
