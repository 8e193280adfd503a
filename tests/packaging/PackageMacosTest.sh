#!/usr/bin/env bash
# scripts/package-macos --dry-run: the property lists are checked, the printed
# commands sign inside out (the window library before the launcher, the
# launcher before the bundle) with the hardened runtime and a timestamp,
# notarise the signed bundle, staple and ask Gatekeeper last; bad arguments
# and entitlements with an exception are refused.
set -euo pipefail
script=$1
export BUILD_DIR=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
identity="Developer ID Application: Example (ABCDE12345)"
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

out=$("$script" --dry-run --identity "$identity" --notary-profile volmira-notary)
echo "$out"
line_of() { grep -n -- "$1" <<< "$out" | head -1 | cut -d: -f1; }
library=$(line_of 'codesign .*Contents/Frameworks/libvolmira_window\.dylib$')
launcher=$(line_of 'codesign .*--entitlements .*Contents/MacOS/Volmira$')
bundle=$(line_of 'codesign .*--entitlements .*Volmira\.app$')
deploy=$(line_of '^macdeployqt ')
submit=$(line_of '^xcrun notarytool submit .*--keychain-profile volmira-notary --wait$')
staple=$(line_of '^xcrun stapler staple ')
assess=$(line_of '^spctl --assess --type execute ')
check "every step is printed" '[ -n "$library" ] && [ -n "$launcher" ] && [ -n "$bundle" ] && [ -n "$deploy" ] && [ -n "$submit" ] && [ -n "$staple" ] && [ -n "$assess" ]'
check "deployed before anything is signed" '[ "$deploy" -lt "$library" ]'
check "the window library is signed before the launcher" '[ "$library" -lt "$launcher" ]'
check "the launcher is signed before the bundle" '[ "$launcher" -lt "$bundle" ]'
check "notarised after signing, stapled after, Gatekeeper asked last" '[ "$bundle" -lt "$submit" ] && [ "$submit" -lt "$staple" ] && [ "$staple" -lt "$assess" ]'
check "every signature has the hardened runtime and a timestamp" \
  '! grep -- "^codesign --force" <<< "$out" | grep -qv -- "--options runtime --timestamp --sign Developer\\\\ ID\\\\ Application:"'
check "the library is signed without entitlements" '! sed -n "${library}p" <<< "$out" | grep -q -- --entitlements'

refused() {  # description, expected exit status, arguments…
  local what=$1 status=$2
  shift 2
  local got=0
  "$script" "$@" > "$work/out" 2>&1 || got=$?
  check "$what (exit $got)" "[ $got = $status ] && ! grep -q '^codesign' '$work/out'"
}
refused "no identity" 2 --dry-run --notary-profile p
refused "an identity that is not Developer ID Application" 2 --dry-run --identity "Apple Development: X (Y)" --notary-profile p
refused "a notary profile with shell characters" 2 --dry-run --identity "$identity" --notary-profile 'p;rm -rf /'
refused "an unknown argument" 2 --dry-run --identity "$identity" --notary-profile p --sign-anything
refused "an app path that is no bundle" 2 --dry-run --identity "$identity" --notary-profile p --app /tmp/Volmira
cat > "$work/exception.entitlements" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>com.apple.security.cs.disable-library-validation</key><true/></dict></plist>
PLIST
refused "entitlements with a library-validation exception" 1 --dry-run --identity "$identity" --notary-profile p \
  --entitlements "$work/exception.entitlements"
printf '<plist><dict><key>x</key></plist>' > "$work/broken.entitlements"
refused "entitlements that do not parse" 1 --dry-run --identity "$identity" --notary-profile p \
  --entitlements "$work/broken.entitlements"
if [ "$(uname -s)" != Darwin ]; then
  refused "signing for real off macOS" 1 --identity "$identity" --notary-profile p
fi

[ "$failures" = 0 ] && echo PASS || { echo "FAIL: $failures check(s)"; exit 1; }
