#!/usr/bin/env bash
# A signed installer under Wine: the real _setup.exe packed again with --sign, by a code-signing
# certificate of a test CA made here with openssl (a PEM certificate and key, and a PKCS#12 file
# whose password comes from the environment). The signature holds against that CA, the manifest is
# still there, the installer (its start-up check now meeting a certificate table after its last
# section) finds every item and installs unattended into a folder given by /D=; a byte changed
# after signing breaks the signature, and repacking the signed file is refused.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
sources=$(cd "$(dirname "$0")/../../.." && pwd)
program="$E2E_BUILD/_setup.exe"
pack=${SETUP_HOST_PACK:-$sources/build/setup-pack}
payload="$E2E_BUILD/windows-payload"
for file in "$program" "$pack" "$payload/file.lst"; do [ -f "$file" ] || e2e_fail "$file is missing"; done
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (bash .ci/deps.sh windows)"
done

keys="$E2E_TMP/keys"
mkdir -p "$keys"
(
  cd "$keys"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Setup Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign"
  openssl req -newkey rsa:2048 -nodes -keyout key.pem -out signer.csr -subj "/CN=Setup Test Signer"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext.cnf
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cert.pem -days 30 -extfile ext.cnf
  openssl pkcs12 -export -in cert.pem -inkey key.pem -passout pass:test-secret -out signer.p12
) >"$E2E_TMP/openssl.log" 2>&1 || e2e_fail "openssl could not make the test keys: $(cat "$E2E_TMP/openssl.log")"

# The system's Python has python3-pefile; another one first on the path may not.
python=python3
[ ! -x /usr/bin/python3 ] || python=/usr/bin/python3
verify() { osslsigncode verify -CAfile "$keys/ca.pem" -in "$1" >"$E2E_TMP/verify.log" 2>&1; }

for kind in pem p12; do
  signed="$E2E_TMP/signed-$kind.exe"
  case $kind in
    pem) SETUP_SIGN_PASSWORD='' "$pack" --base "$program" --payload "$payload" --version-info "$sources/resources/version.txt" \
           --sign "$keys/cert.pem" "$keys/key.pem" --out "$signed" || e2e_fail "the packer did not sign with the PEM key" ;;
    p12) SETUP_SIGN_PASSWORD=test-secret "$pack" --base "$program" --payload "$payload" \
           --version-info "$sources/resources/version.txt" --sign "$keys/signer.p12" --out "$signed" \
           || e2e_fail "the packer did not sign with the PKCS#12 file" ;;
  esac
  verify "$signed" || e2e_fail "$kind: the signature does not hold: $(cat "$E2E_TMP/verify.log")"
  grep -q 'Text description: Program instalacyjny' "$E2E_TMP/verify.log" || e2e_fail "$kind: no description: $(cat "$E2E_TMP/verify.log")"
  "$python" "$sources/tests/pe/manifest_test.py" "$signed" >/dev/null || e2e_fail "$kind: $("$python" "$sources/tests/pe/manifest_test.py" "$signed" 2>&1)"

  # Installed unattended from the signed file, with a folder of spaces.
  e2e_fresh_prefix
  copy=$(e2e_place "$signed" _setup.exe)
  status=0
  e2e_as_user timeout 120 "$(e2e_loader "$signed")" "$copy" /S '/LOG=C:\install.log' '/D=C:\Signed App' \
    </dev/null >/dev/null 2>"$E2E_STDERR" || status=$?
  log=$(tr -d '\r' <"$E2E_DRIVE_C/install.log" 2>/dev/null || true)
  [ "$status" = 0 ] || e2e_fail "$kind: the signed installer ended with $status: $log"
  target=$(e2e_host_path 'C:\Signed App')
  count=0
  while IFS= read -r entry; do
    entry=${entry%$'\r'}
    [ "$entry" != file.lst ] || continue
    case ${entry,,} in
      vizaru.ru) installed=vizarU.dll ;;
      zentax.ru) installed=ZentaX.dll ;;
      *) installed=$entry ;;
    esac
    cmp -s "$payload/${entry//\\//}" "$target/${installed//\\//}" || e2e_fail "$kind: $installed differs from the payload's $entry"
    count=$((count + 1))
  done < <(sed '$d' "$payload/file.lst")
  grep -qxF 'Exit code: 0' <<<"$log" || e2e_fail "$kind: the log ends otherwise: $log"
  echo "ok: $kind: signed, verified against the test CA, manifest kept, $count files installed by /S /D="
done

# Repacking the signed installer would break its signature: refused, nothing written.
status=0
"$pack" --base "$signed" --payload "$payload" --out "$E2E_TMP/again.exe" 2>"$E2E_TMP/refusal" || status=$?
[ "$status" = 1 ] && grep -q 'is signed' "$E2E_TMP/refusal" || e2e_fail "repacking a signed installer: status $status, $(cat "$E2E_TMP/refusal")"
[ ! -e "$E2E_TMP/again.exe" ] || e2e_fail "repacking a signed installer left a file"
echo "ok: repacking the signed installer is refused"

# One byte of the payload changed after signing: the signature no longer holds.
python3 - "$signed" "$payload/file.lst" <<'PY' || e2e_fail "the payload list is not in the signed installer"
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(open(sys.argv[2], "rb").read())
assert at >= 0
data[at] ^= 1
open(sys.argv[1], "wb").write(data)
PY
! verify "$signed" || e2e_fail "a changed byte still verifies: $(cat "$E2E_TMP/verify.log")"
echo "ok: a byte changed after signing fails verification"
