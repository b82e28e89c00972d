#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer its library does not link.
# Usage: check-layers.sh [source root]   (default: the repository's src/)
# The allowed layers below follow the link lines in src/**/CMakeLists.txt: a layer may include its own
# headers and those of every library it links, directly or through another layer.
set -euo pipefail

root="${1:-$(dirname "$0")/../src}"
if [ ! -d "$root" ]; then
    echo "check-layers: no such folder: $root" >&2
    exit 2
fi
root="$(cd "$root" && pwd)"

# Layer -> the layers it may include (its own first).
declare -A allowed=(
    [common]="common"
    [models]="models common"
    [core]="core models common"
    [orbek/models]="orbek/models models common"
    [orbek/utils]="orbek/utils orbek/models models common"
    [orbek/platform]="orbek/platform common"
    [orbek/render]="orbek/render orbek/utils orbek/models models common"
    [orbek/services]="orbek/services orbek/render orbek/platform orbek/utils orbek/models core models common"
    [orbek/widgets]="orbek/widgets orbek/services orbek/render orbek/platform orbek/utils orbek/models core models common"
    [orbek/app]="orbek/app orbek/widgets orbek/services orbek/render orbek/platform orbek/utils orbek/models core models common"
    [orbek/main.cpp]="orbek/app orbek/widgets orbek/services orbek/render orbek/platform orbek/utils orbek/models core models common"
    # Helper programs: the build's Bible-file tool links the services.
    [orbek/tools]="orbek/tools orbek/services orbek/render orbek/platform orbek/utils orbek/models core models common"
)

# Sets LAYER to the layer a path relative to the source root belongs to; empty when it is none of them.
layer_of() {
    case "$1" in
        orbek/main.cpp) LAYER="orbek/main.cpp" ;;
        orbek_version.h) LAYER="common" ;; # generated from common/version.h.in
        orbek/*/*)
            local rest="${1#orbek/}"
            LAYER="orbek/${rest%%/*}"
            ;;
        common/* | models/* | core/*) LAYER="${1%%/*}" ;;
        *) LAYER="" ;;
    esac
}

violations=0
while IFS= read -r -d '' file; do
    rel="${file#"$root"/}"
    layer_of "$rel"
    own="$LAYER"
    if [ -z "$own" ] || [ -z "${allowed[$own]+set}" ]; then
        echo "$rel: not in any layer (add it to scripts/check-layers.sh)"
        violations=$((violations + 1))
        continue
    fi
    while IFS=: read -r line target; do
        # A path next to the including file wins over one from the source root, as for the compiler.
        dir="${file%/*}"
        if [[ "$target" == */* && -e "$dir/$target" ]]; then
            resolved="$(realpath -m --relative-to="$root" "$dir/$target")"
        elif [[ "$target" == *..* ]]; then
            resolved="$(realpath -m --relative-to="$root" "$root/$target")"
        else
            resolved="$target"
        fi
        layer_of "$resolved"
        layer="$LAYER"
        [ -z "$layer" ] && continue
        case " ${allowed[$own]} " in
            *" $layer "*) ;;
            *)
                echo "$rel:$line: $own includes $resolved ($layer)"
                violations=$((violations + 1))
                ;;
        esac
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$file" |
        sed -E 's/^([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2/')
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$violations" -ne 0 ]; then
    echo "check-layers: $violations include(s) of a higher layer" >&2
    exit 1
fi
echo "check-layers: all includes follow the layers"
