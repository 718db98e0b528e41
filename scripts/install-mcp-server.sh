#!/usr/bin/env bash
# Builds the bridge and installs it where hosts and provider configurations look for it: ~/.fennimark/tarvo/bin/tarvo-mcp
# With it goes tarvo-mesh-reply, by which agents answer mail.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tarvo-mcp tarvo-mesh-reply
target="${HOME:?HOME is not set}/.fennimark/tarvo/bin"
mkdir -p "$target"
for program in tarvo-mcp tarvo-mesh-reply; do
    # In place under another name first: a bridge that runs just now keeps its own file.
    install -m 0755 "build/release/bin/$program" "$target/.$program.new"
    mv -f "$target/.$program.new" "$target/$program"
    echo "installed $target/$program"
done
