# SPDX-License-Identifier: MIT
# Sourced by test steps: `need PACKAGE...` installs the Debian packages that
# are missing, so that the tests run the same on a fresh machine. Steps run
# side by side, so one lock lets one step at a time look and install; apt
# waits as well for a lock that something else on the machine holds.
need() {
	mkdir -p build
	(
		flock 9
		local missing=()
		for p in "$@"; do
			dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
		done
		[ ${#missing[@]} -eq 0 ] && exit 0
		local sudo=""
		[ "$(id -u)" -ne 0 ] && sudo="sudo"
		local apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q)
		echo "installing ${missing[*]}"
		"${apt[@]}" install "${missing[@]}" >/dev/null ||
			{ "${apt[@]}" update >/dev/null && "${apt[@]}" install "${missing[@]}" >/dev/null; }
	) 9>build/need.lock
}
