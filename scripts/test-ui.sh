#!/usr/bin/env bash
# Builds and tests the page: install from the lock file, type-check, lint, unit tests,
# production build into ui/dist, then the end-to-end suite in headless chromium
# against that build. Run from the repository root; exits non-zero on any failure.
set -euo pipefail

cd "$(dirname "$0")/../ui"

step() { printf '\n== ui: %s\n' "$*"; }

step "npm ci"
npm ci --no-audit --no-fund --loglevel=error

step "type-check"
npm run --silent typecheck

step "lint"
npm run --silent lint

step "unit tests"
npm test --silent

step "build"
npm run --silent build

step "end-to-end tests"
if [[ ! -x "${CHROMIUM:-/usr/bin/chromium}" ]]; then
  echo "chromium not found at ${CHROMIUM:-/usr/bin/chromium} (install the Debian package 'chromium')" >&2
  exit 1
fi
npm run --silent test:e2e
