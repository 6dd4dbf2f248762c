#!/usr/bin/env bash
# check-includes.sh: fails when a library file includes a header of a higher layer, or a
# protocol family includes another family's header. Lists every such include.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layers of the library from the bottom up: a file may include headers of its own layer
# and of the layers below it. "protocols/*" stands for each protocol family's folder.
LAYERS="platform utillib formula session env comm model catalogue values protocols protocols/* files pages core"

folders=$(for layer in $LAYERS; do [ "$layer" = "protocols/*" ] || echo "$layer"; done)
# shellcheck disable=SC2086
git ls-files -- $(for f in $folders; do echo "$f/*.h" "$f/*.cpp"; done) |
  xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  awk -v layers="$LAYERS" '
    function layer_of(path,   parts, n) {
      n = split(path, parts, "/")
      if (parts[1] == "protocols" && n > 2) { family = parts[2]; return "protocols/*" }
      family = ""
      return parts[1]
    }
    BEGIN { n = split(layers, list, " "); for (i = 1; i <= n; i++) rank[list[i]] = i }
    {
      file = $0; sub(/:.*/, "", file)
      header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
      if (header !~ /\//) next                       # a header beside the file
      from = layer_of(file); from_family = family
      to = layer_of(header); to_family = family
      if (!(to in rank)) next                        # not a library header
      if (rank[to] > rank[from] || (from == "protocols/*" && to == "protocols/*" && from_family != to_family)) {
        line = $0; sub(/:[^:]*$/, "", line)
        if (rank[to] > rank[from]) printf "%s: includes %s (layer %s above %s)\n", line, header, to, from
        else printf "%s: includes %s (another protocol family)\n", line, header
        bad++
      }
    }
    END {
      if (bad) { printf "%d include(s) against the layer order: %s\n", bad, layers; exit 1 }
    }'
echo "Includes follow the layer order: $LAYERS"
