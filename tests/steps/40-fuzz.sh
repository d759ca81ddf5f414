# SPDX-License-Identifier: MIT
# The libFuzzer targets (clang, with the sanitizers), each run for a bounded
# time from the seed corpus in tests/corpus; any crash, leak, timeout or
# divergence from the model fails the step and leaves the input that caused
# it in build/fuzz/findings. PEREKOD_FUZZ_SECONDS sets the time per target
# (default 60); PEREKOD_FUZZ_JOBS the processes per target (default: half
# the processors each, the two targets running side by side).
set -euo pipefail
source tests/need.sh
need cmake ninja-build clang libsimde-dev
# The sanitizer and fuzzer runtime of the clang that is installed.
need "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
secs=${PEREKOD_FUZZ_SECONDS:-60}
jobs=${PEREKOD_FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin="$PWD/build/fuzz/tests/fuzz"
seeds="$PWD/tests/corpus"
findings="$PWD/build/fuzz/findings"
# Every run opens streams with page-aligned buffers of 128 KiB; AddressSanitizer's
# default quarantine of freed blocks (256 MB, with their page overhead) would
# carry each process past the memory limit below though nothing leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
rm -rf build/fuzz/run "$findings"
mkdir -p "$findings"
# Answers long enough to pass their limit of PATH_MAX + 1 bytes; texts of
# many 32-byte blocks, over several buffers (the pass target checks every
# buffer size only on short ones), and texts long enough to cross the
# windows of 64 KiB and the default's 128 KiB (the long seeds, and what is
# made of them). -len_control=0 lets an input reach that length at once:
# by default libFuzzer lets lengths grow slowly, and in a run of minutes
# they stay near the 4 KiB of the short seeds.
declare -A maxlen=([pass]=196608 [answer]=9000) pids
for t in pass answer; do
	dir="build/fuzz/run/$t"
	mkdir -p "$dir/corpus"
	# New inputs go to the first folder; the seeds stay as they are. An
	# input is a hang only after a minute: on a loaded machine, under the
	# sanitizers, a slow one may take seconds.
	(cd "$dir" && exec "$bin/${t}_fuzz" -max_total_time="$secs" -max_len="${maxlen[$t]}" \
		-len_control=0 -timeout=60 -rss_limit_mb=1024 -malloc_limit_mb=256 -detect_leaks=1 \
		-jobs="$jobs" -workers="$jobs" -artifact_prefix="$findings/$t-" \
		corpus "$seeds/$t" >run.log 2>&1) &
	pids[$t]=$!
done
failed=0
total=0
for t in pass answer; do
	wait "${pids[$t]}" || failed=1
	# Each job's log (fuzz-N.log) ends with "Done N runs in S second(s)".
	runs=$(cat build/fuzz/run/$t/fuzz-*.log | awk '/^Done [0-9]+ runs/ {s += $2} END {print s + 0}')
	echo "fuzz $t: $runs executions in $secs s by $jobs processes"
	total=$((total + runs))
	if grep -l -E '^==[0-9]+==ERROR|divergence from the model|^SUMMARY' build/fuzz/run/$t/*.log >/dev/null; then
		failed=1
	fi
done
echo "fuzz: $total executions in all"
if [ "$failed" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
	grep -h -B2 -A40 -E '^==[0-9]+==ERROR|divergence from the model' build/fuzz/run/*/*.log | head -150 || true
	echo "fuzz: failed; the inputs are in $findings (keep each in tests/corpus once fixed)"
	exit 1
fi
