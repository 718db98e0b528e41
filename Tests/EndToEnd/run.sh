#!/usr/bin/env bash
# Runs the end-to-end tests against the programs in the directory given: Tests/EndToEnd/run.sh build/release/bin
set -euo pipefail
export TARVO_BIN
TARVO_BIN=$(cd "$1" && pwd)
cd "$(dirname "${BASH_SOURCE[0]}")"

# The clients, exactly as locked; anew when the lock has changed.
if ! cmp -s package-lock.json node_modules/.installed-lock; then
    npm ci --silent
    cp package-lock.json node_modules/.installed-lock
fi

node=node
wanted=20
if [ "$(node --version | sed -E 's/^v([0-9]+).*/\1/')" -lt "$wanted" ]; then
    # Debian's is too old for the newer client; a package of the npm registry brings one.
    [ -x .node/node_modules/node/bin/node ] || npm install --silent --prefix .node node@22
    node=$PWD/.node/node_modules/node/bin/node
fi
exec "$node" --test --test-concurrency=2 --test-timeout=120000 ./*.test.mjs
