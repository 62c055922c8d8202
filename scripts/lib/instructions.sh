# Instructions per frame inside processBlock, counted by callgrind: repeatable on a busy machine, unlike
# times. Sourced by scripts/bench and scripts/check-speed.
#
# Each case runs a fixed number of blocks, and only what happens inside processBlock (and below) is
# counted, not the set-up, so the count divides by exactly the frames processed. The block-32 case runs 16
# times as many blocks (the benchmark scales --blocks by 512 / block size), so the frames are the same.
instructions_blocks=200
instructions_frames=$((instructions_blocks * 512))

# The cases the check guards, as the benchmark filter names them (after "BM_ProcessBlock").
instructions_checked_cases=(
  "Default/os:0/"
  "Default/os:3/"
  "Default/block:32/os:0/"
  "TypeIVSmash15/os:0/"
  "TypeIVSmash15/os:3/"
  "TypeIVSmash15/block:32/os:0/"
  "TypeIVSmash15Slow/os:0/"
  "TypeIVSmash15Slow/os:3/"
)

# The tier of the engine's vector loops this processor takes: the counts differ between the two.
instructions_vector_tier() {
  if grep -qw avx2 /proc/cpuinfo; then echo avx2; else echo sse2; fi
}

# count_instructions CASE OUT_DIR: prints the instructions per frame, to one decimal, and keeps the
# profile in OUT_DIR for callgrind_annotate. Fails when the benchmark fails or no processBlock call was
# seen (a renamed function would otherwise count nothing and look fast).
count_instructions() {
  local name=$1 out_dir=$2 out ir
  if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed (scripts/setup installs it)" >&2
    return 1
  fi
  mkdir -p "$out_dir"
  out="$out_dir/$(echo "$name" | tr -d '/' | tr ':' '-').out"
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='*::processBlock(juce::AudioBuffer<float>&*' \
    build/benchmarks/VarnockBenchmarks --blocks="$instructions_blocks" \
    --benchmark_filter="^BM_ProcessBlock$name" >"$out_dir/log" 2>&1 ||
    { cat "$out_dir/log" >&2; return 1; }
  ir=$(sed -n 's/^summary: *//p' "$out")
  if [ "${ir:-0}" -le 0 ]; then
    echo "no processBlock call was seen in $name (renamed?)" >&2
    return 1
  fi
  awk -v ir="$ir" -v frames="$instructions_frames" 'BEGIN { printf "%.1f\n", ir / frames }'
}
