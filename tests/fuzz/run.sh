#!/usr/bin/env bash
# Builds the fuzz targets with clang into a folder of their own and runs each one for a fixed time
# on a copy of its seed corpus, so the committed corpus stays as it is.
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR] [TARGET...]     (SECONDS 0: build them only)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
dir=${2:-build-fuzz}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for source in tests/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DSETUP_FUZZ=ON -DSETUP_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzzers
[ "$seconds" = 0 ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/artifacts"
status=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  rm -f "$dir/artifacts/$target"-*
  cp tests/fuzz/"$target"/* "$work/$target"/
  echo "fuzz-$target: ${seconds} s"
  if ! "$dir/fuzz/fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$PWD/$dir/artifacts/$target-" "$work/$target" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    for crash in "$dir/artifacts/$target"-*; do
      [ -f "$crash" ] && { echo "input $crash (base64):"; base64 "$crash" | head -n 40; }
    done
    status=1
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' "$work/$target.log" || true
  fi
done
exit $status
