#!/usr/bin/env bash
# Builds the Debian package and installs it into a clean Debian 12 made by the shared
# fresh-machine tool, where check-installed.sh installs it with dpkg, starts the binary by
# hand (no systemd there) and signs in. Takes several minutes; not part of the test run.
# Usage: packaging/check-package.sh   (FRESH_MACHINE=path overrides the tool's location)
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=${FRESH_MACHINE:-$(realpath ../shared/tools/fresh-machine)}

bash scripts/install-deps.sh run   # static/ must be laid out: the package carries it
bash scripts/build.sh
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/tarn-manager_*.deb | head -1)
echo "package: $deb"

# The fresh machine clones a git repository: one holding just the package and the check.
carrier=$(mktemp -d /tmp/tarn-package-check-XXXXXX)
trap 'rm -rf "$carrier"' EXIT
cp "$deb" packaging/check-installed.sh "$carrier/"
git -C "$carrier" init -q
git -C "$carrier" add .
git -C "$carrier" -c user.name=check -c user.email=check@localhost commit -qm "package under test"

"$fresh" prepare
"$fresh" run -t 40 "$carrier" 'bash check-installed.sh'
