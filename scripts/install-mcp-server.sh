#!/usr/bin/env bash
# Builds the bridge and installs it where hosts and provider configurations look for it: ~/.fennimark/tarvo/bin/tarvo-mcp
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tarvo-mcp
target="${HOME:?HOME is not set}/.fennimark/tarvo/bin"
mkdir -p "$target"
# In place under another name first: a bridge that runs just now keeps its own file.
install -m 0755 build/release/bin/tarvo-mcp "$target/.tarvo-mcp.new"
mv -f "$target/.tarvo-mcp.new" "$target/tarvo-mcp"
echo "installed $target/tarvo-mcp"
