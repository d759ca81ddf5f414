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
for t in e2e_tests fault_tests; do
	# Every process writes its log to descriptor 3, which each inherits: a
	# pipe, which the file-size limit of the fault cases does not reach (it
	# limits regular files only). cat, outside the limit, keeps it all.
	fifo="$logs/$t.fifo"
	mkfifo "$fifo"
	cat "$fifo" >"$logs/$t.all" &
	cat=$!
	status=0
	valgrind --tool=memcheck --trace-children=yes --error-exitcode=99 \
		--leak-check=full --errors-for-leak-kinds=definite,indirect \
		--log-fd=3 "build/ci/tests/$t" --gtest_brief=1 >"$logs/$t.out" 2>&1 3>"$fifo" || status=$?
	wait "$cat"
	rm "$fifo"
	[ "$status" -eq 0 ] || { tail -c 20000 "$logs/$t.out"; echo "valgrind: $t failed"; exit 1; }
	tail -n 1 "$logs/$t.out"
	# One log per process: each line starts with ==PID==.
	awk -v dir="$logs" -v t="$t" '
		match($0, /^==[0-9]+==/) { print > (dir "/" t "." substr($0, 3, RLENGTH - 4) ".log"); next }
		{ print > (dir "/" t ".unclaimed") }' "$logs/$t.all"
	if [ -s "$logs/$t.unclaimed" ]; then
		head -50 "$logs/$t.unclaimed"
		echo "valgrind: lines of $t's logs that name no process"
		exit 1
	fi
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
