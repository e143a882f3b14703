#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark, after the demo's render: the
# same as scripts/demo.sh --bench all, which takes the same options.
set -euo pipefail
exec "$(cd "$(dirname "$0")" && pwd)/demo.sh" --bench all "$@"
