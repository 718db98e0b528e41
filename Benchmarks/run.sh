#!/bin/sh
# Builds the benchmarks and prints the tables of docs/performance.md. Nothing else should run meanwhile.
set -eu
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench

printf '\n%s, %s cores, %s, %s\n\n' "$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)" "$(nproc)" \
    "$(c++ --version | head -n 1)" "$(date +%Y-%m-%d)"
build/bench/bin/BridgeBenchmark
printf '\n'
build/bench/bin/HostBenchmark
printf '\n'
build/bench/bin/LaunchBenchmark
printf '\n'
build/bench/bin/JSONBenchmark --benchmark_min_time=0.5
printf '\n'
build/bench/bin/ConfigurationBenchmark --benchmark_min_time=0.5
printf '\n'
build/bench/bin/CanvasBenchmark --benchmark_min_time=0.5
printf '\n'
build/bench/bin/CanvasStoreBenchmark --benchmark_min_time=0.5
printf '\n'
build/bench/bin/RepositoryBenchmark --benchmark_min_time=0.5
printf '\n'
build/bench/bin/MeshBenchmark --benchmark_min_time=0.5
printf '\n'
build/bench/bin/A2ABenchmark
