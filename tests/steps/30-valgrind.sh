# SPDX-License-Identifier: MIT
# The end-to-end and fault tests once more with every process under
# valgrind's memcheck, the test runner and each run of the program alike.
# Any memcheck error, or a leak of memory no longer reachable, fails the
# step, and so does a process whose log lacks its closing summary. Uses the
# ci build of the step before.
set -euo pipefail
source tests/need.sh
need valgrind
logs="$PWD/build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
# No gdb server: its file in /tmp would meet the file-size limit of the
# fault cases first. A mount's daemon (bindfs) and the locales a test makes
# (localedef) are the system's, not tested; a run killed on purpose (started
# as perekod-killed) has no summary.
# Each test program is cut into shards (GoogleTest's own sharding), and
# every shard of both runs at the same time: PEREKOD_VALGRIND_SHARDS per
# program, by default a quarter of the processors (at least one).
shards=${PEREKOD_VALGRIND_SHARDS:-$(( $(nproc) / 4 > 0 ? $(nproc) / 4 : 1 ))}
declare -A pids=()
for t in e2e_tests fault_tests; do
	for ((i = 0; i < shards; i++)); do
		run="$t.$i"
		# Every process writes its log to descriptor 3, which each inherits:
		# a pipe, which the file-size limit of the fault cases does not reach
		# (it limits regular files only). cat, outside the limit, keeps it all.
		mkfifo "$logs/$run.fifo"
		(
			cat "$logs/$run.fifo" >"$logs/$run.all" &
			status=0
			GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
			valgrind --tool=memcheck --trace-children=yes --error-exitcode=99 --vgdb=no \
				--trace-children-skip='*/bindfs,*/localedef,*/perekod-killed' \
				--leak-check=full --errors-for-leak-kinds=definite,indirect \
				--log-fd=3 "build/ci/tests/$t" --gtest_brief=1 >"$logs/$run.out" 2>&1 3>"$logs/$run.fifo" ||
				status=$?
			wait
			exit "$status"
		) &
		pids[$run]=$!
	done
done
failed=0
for run in $(printf '%s\n' "${!pids[@]}" | sort); do
	if ! wait "${pids[$run]}"; then
		tail -c 20000 "$logs/$run.out"
		echo "valgrind: $run failed"
		failed=1
	fi
	rm "$logs/$run.fifo"
	# One log per process: each line starts with ==PID==.
	awk -v dir="$logs" -v run="$run" '
		match($0, /^==[0-9]+==/) { print > (dir "/" run "." substr($0, 3, RLENGTH - 4) ".log"); next }
		{ print > (dir "/" run ".unclaimed") }' "$logs/$run.all"
	if [ -s "$logs/$run.unclaimed" ]; then
		head -50 "$logs/$run.unclaimed"
		echo "valgrind: lines of $run's logs that name no process"
		failed=1
	fi
done
[ "$failed" -eq 0 ] || exit 1
for t in e2e_tests fault_tests; do
	echo "$t: $(cat "$logs/$t".*.out | awk '/^\[==========\] [0-9]+ tests? from/ {n += $2} END {print n + 0}') tests in $shards shards, passed"
done
# Each process's exit status already carries memcheck's verdict into the
# tests (99 is no status of the program's); the logs are read as well.
bad=$(grep -l "ERROR SUMMARY: [1-9]" "$logs"/*.log || true)
if [ -n "$bad" ]; then
	cat $bad | head -200
	echo "valgrind: errors reported in $bad"
	exit 1
fi
short=$(grep -L "ERROR SUMMARY" "$logs"/*.log || true)
if [ -n "$short" ]; then
	head -50 $short
	echo "valgrind: logs without their summary: $short"
	exit 1
fi
echo "valgrind: $(ls "$logs"/*.log | wc -l) processes checked, each log whole, no errors"
