#!/usr/bin/env bash
# Installs the build into a temporary prefix, then checks that both programs
# run from there, without libpq linked in, and that both manual pages render
# without a warning.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
"$prefix/bin/tarven" --version
"$prefix/bin/tarven-files" --version
# The shared database's client library is loaded only when a database is
# named: linked in, it and what it brings would cost every run about 5 MB.
for program in tarven tarven-files; do
  if ldd "$prefix/bin/$program" | grep -q 'libpq\.so'; then
    echo "$program is linked with libpq"
    exit 1
  fi
done

for page in tarven.1 tarven-files.1; do
  file="$prefix/share/man/man1/$page"
  [[ -f $file ]] || { echo "not installed: share/man/man1/$page"; exit 1; }
  warnings=$( { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" > /dev/null; } 2>&1 )
  warnings+=$( { groff -man -ww -z -Tutf8 "$file"; } 2>&1 )
  if [[ -n $warnings ]]; then
    echo "$page: $warnings"
    exit 1
  fi
  echo "$page renders"
done
