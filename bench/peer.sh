#!/usr/bin/env bash
# Our installer beside a peer's: the same payloads packed by build/setup-pack into the shipped
# program (raw, and --compress when the packer offers it) and by Debian's makensis (stored, zlib,
# /SOLID lzma; a one-section script that copies the payload folder, written here), then
# - the size of each installer, for the empty payload, the default Windows payload, program files
#   and documentation of installed Debian packages (about 100 MiB), 4 x 64 MiB of random bytes, many
#   small files, and one 10 MiB item twice (what the second copy adds);
# - the install times under Wine, where the 32-bit programs run: each installer with /S into a new
#   folder, alternating in rounds, the median net of the same side's installer of the default
#   payload (start-up, registry and shortcuts, the same whatever the payload), as ratios.
#
#   bash bench/peer.sh [RUNS]
# RUNS rounds of timed installs (default 3) after one warm-up round. BUILD (default build, for the
# packer), BUILD_WIN32 and BUILD_WIN64 name the builds (made first with .ci/build-windows when
# missing). PEER_ARCH=x86_64 times the x86_64 programs against the peer's amd64 stubs where 32-bit
# Wine cannot run (not the shipped forms: marked as such); PEER_TIMES=0 prints the sizes only.
# PEER_PAYLOADS limits the payloads made and packed (default: all; "default" is always made, since
# the times are net of it) and PEER_TIMED those timed (default: default programs random small), so
# that a run can leave out the random payload, whose solid LZMA takes the peer long to pack.
# Everything is made in a temporary folder that is removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sources=$(cd "$here/.." && pwd)
runs=${1:-3}
build=$(cd "${BUILD:-$sources/build}" 2>/dev/null && pwd || echo "$sources/build")
win32=${BUILD_WIN32:-$sources/build-win32}
win64=${BUILD_WIN64:-$sources/build-win64}
pack=${SETUP_PACK:-$build/setup-pack}

source "$sources/.ci/deps.sh"
if ! command -v makensis >/dev/null; then
  setup_apt_install nsis || { echo "peer.sh: makensis (Debian's nsis) is missing and could not be installed" >&2; exit 2; }
fi
stubs=/usr/share/nsis/Stubs
[ -x "$pack" ] || { echo "peer.sh: $pack is missing: build the host packer (cmake --build build --target setup-pack)" >&2; exit 2; }
[ -f "$win32/_setup.exe" ] || bash "$sources/.ci/build-windows" >&2
compress=()
"$pack" --help 2>&1 | grep -q -- '--compress' && compress=(--compress)

work=$(mktemp -d "${TMPDIR:-/tmp}/setup-peer.XXXXXX")
chmod 755 "$work"
xvfb=""
cleanup() {
  if [ -d "$work/wine/prefix" ]; then
    setup_as_wine_user env WINEPREFIX="$work/wine/prefix" HOME="$work/wine/home" wineserver -k >/dev/null 2>&1 || true
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- The payloads: each a folder with file.lst (its files, then file.lst, then the version line);
# every one but "empty" starts from the default Windows payload, whose items the install renames
# and registers, so that the installers of the payloads differ from that one by the bench's files.
echo "Making the payloads in $work ..." >&2
nice -n 10 python3 - "$work/payloads" "$win32/windows-payload" <<'PY'
import os, random, shutil, subprocess, sys
out, default = sys.argv[1], sys.argv[2]
os.makedirs(out)

def listed(folder):
    with open(os.path.join(folder, "file.lst"), "rb") as f:
        return [l.decode("ascii") for l in f.read().split(b"\r\n") if l]

base = listed(default)  # items, then the version line
version = base[-1]

def payload(name, files, with_default=True):
    folder = os.path.join(out, name)
    os.makedirs(folder)
    names = []
    if with_default:
        for item in base[:-1]:
            if item != "file.lst":
                shutil.copyfile(os.path.join(default, item), os.path.join(folder, item))
                names.append(item)
    for rel, write in files:
        path = os.path.join(folder, *rel.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write(path)
        names.append(rel)
    with open(os.path.join(folder, "file.lst"), "wb") as f:
        f.write("".join(n + "\r\n" for n in names + ["file.lst", version]).encode("ascii"))

def copy_of(source):
    return lambda path: shutil.copyfile(source, path)

def random_bytes(size, seed):
    rng = random.Random(seed)
    return lambda path: open(path, "wb").write(rng.randbytes(size))

payload("empty", [], with_default=False)
payload("default", [])
payload("random", [("Random\\random%d.bin" % i, random_bytes(64 << 20, i)) for i in range(4)])
twice = os.path.join(out, "item10.bin")
random_bytes(10 << 20, 10)(twice)
payload("dedup", [("Twice\\first.bin", copy_of(twice)), ("Twice\\second.bin", copy_of(twice))])

# Many small files: words of a small vocabulary, as text and source files are, 300 B to 4 KiB.
rng = random.Random(1)
vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(2000)]
def text(size, seed):
    def write(path):
        r = random.Random(seed)
        words = []
        length = 0
        while length < size:
            w = r.choice(vocabulary)
            words.append(w)
            length += len(w) + 1
        open(path, "w").write(" ".join(words)[:size])
    return write
payload("small", [("Small\\d%03d\\f%04d.txt" % (i // 100, i), text(rng.randint(300, 4096), i)) for i in range(10000)])

# Program files and documentation: installed files of a few Debian packages, then /usr/share/doc,
# in sorted order up to 100 MiB. Names a Windows folder cannot hold, or that only letter case tells
# apart, are left out.
allowed = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+@,=~")
chosen, seen, total = [], set(), 0
def take(path):
    global total
    if not os.path.isfile(path) or os.path.islink(path):
        return
    rel = os.path.relpath(path, "/usr")
    parts = rel.split("/")
    if rel.startswith("..") or any(not p or set(p) - allowed or p[-1] == "." for p in parts) or len(rel) > 150:
        return
    key = rel.lower()
    if key in seen:
        return
    size = os.path.getsize(path)
    if total + size > 100 << 20:
        return
    seen.add(key)
    chosen.append(("Programs\\" + "\\".join(parts), copy_of(path)))
    total += size
packages = ["cmake", "cmake-data", "gdb", "python3.11", "libpython3.11-stdlib", "libpython3.11-minimal"]
listing = subprocess.run(["dpkg", "-L"] + packages, capture_output=True, text=True).stdout.split("\n")
for path in sorted(p for p in listing if p.startswith("/usr/")):
    take(path)
for root, dirs, files in sorted(os.walk("/usr/share/doc")):
    dirs.sort()
    for f in sorted(files):
        take(os.path.join(root, f))
# A file and a folder whose names differ in case only cannot both be made on Windows.
folders = {"\\".join(rel.lower().split("\\")[:i]) for rel, _ in chosen for i in range(1, rel.count("\\") + 1)}
payload("programs", [(rel, w) for rel, w in chosen if rel.lower() not in folders])
PY
payloads=()
for p in empty default programs random small dedup; do
  [[ " ${PEER_PAYLOADS:-empty default programs random small dedup} default " == *" $p "* ]] && payloads+=("$p")
done
timed=()
for p in default programs random small; do
  [[ " ${PEER_TIMED:-default programs random small} default " == *" $p "* && " ${payloads[*]} " == *" $p "* ]] && timed+=("$p")
done

# --- The installers.
nsis_script() {  # PAYLOAD TARGET COMPRESSOR OUT
  local files=""
  [ "$1" = empty ] || files="File /r \"$work/payloads/$1/*\""
  cat <<EOF
Target $2
$3
Name "peer"
OutFile "$4"
InstallDir "\$PROGRAMFILES\\peer"
RequestExecutionLevel user
Page directory
Page instfiles
Section
SetOutPath "\$INSTDIR"
$files
SectionEnd
EOF
}
# Ours, then the peer's: kind and how it is made.
kinds=(ours)
[ ${#compress[@]} -gt 0 ] && kinds+=(ours-compressed)
kinds+=(nsis-stored nsis-zlib nsis-lzma)
declare -A compressor=([nsis-stored]="SetCompress off" [nsis-zlib]="SetCompressor zlib" [nsis-lzma]="SetCompressor /SOLID lzma")
make_installers() {  # ARCH (i686 or x86_64) PAYLOAD...: fills $work/ARCH/KIND-PAYLOAD.exe
  local arch=$1 base target kind p out
  shift
  if [ "$arch" = i686 ]; then base=$win32/_setup.exe target=x86-unicode; else base=$win64/_setup.exe target=amd64-unicode; fi
  [ -f "$base" ] || bash "$sources/.ci/build-windows" >&2
  [ -f "$stubs/lzma_solid-$target" ] || { echo "peer.sh: the peer's $target stubs are missing from $stubs" >&2; exit 2; }
  mkdir -p "$work/$arch"
  for p in "$@"; do
    for kind in "${kinds[@]}"; do
      out=$work/$arch/$kind-$p.exe
      echo "  $arch $kind $p" >&2
      case $kind in
        ours) nice -n 10 "$pack" --base "$base" --payload "$work/payloads/$p" --out "$out" >/dev/null ;;
        ours-compressed) nice -n 10 "$pack" --base "$base" --payload "$work/payloads/$p" --out "$out" "${compress[@]}" >/dev/null ;;
        *) nsis_script "$p" "$target" "${compressor[$kind]}" "$out" >"$work/$arch/$kind-$p.nsi"
           nice -n 10 makensis -V1 "$work/$arch/$kind-$p.nsi" >/dev/null ;;
      esac
    done
  done
}
echo "Packing (i686) ..." >&2
make_installers i686 "${payloads[@]}"

size() { stat -c %s "$1"; }
payload_bytes() { du -sb --exclude=file.lst "$work/payloads/$1" | cut -f1; }
echo
echo "Installer sizes, i686 (ours: build-win32/_setup.exe with the payload replaced; peer: makensis $(makensis -VERSION 2>/dev/null), x86-unicode stubs):"
printf '%-10s %14s' payload "files, bytes"
for kind in "${kinds[@]}"; do printf ' %16s' "$kind"; done
[ ${#compress[@]} -gt 0 ] && printf ' %12s' "compr./lzma"
printf ' %12s\n' "ours/lzma"
for p in "${payloads[@]}"; do
  printf '%-10s %14s' "$p" "$(grep -c . "$work/payloads/$p/file.lst" | awk '{print $1 - 2}'), $(payload_bytes "$p")"
  for kind in "${kinds[@]}"; do printf ' %16s' "$(size "$work/i686/$kind-$p.exe")"; done
  lzma=$(size "$work/i686/nsis-lzma-$p.exe")
  [ ${#compress[@]} -gt 0 ] && printf ' %12.2f' "$(echo "$(size "$work/i686/ours-compressed-$p.exe") / $lzma" | bc -l)"
  printf ' %12.2f\n' "$(echo "$(size "$work/i686/ours-$p.exe") / $lzma" | bc -l)"
done
for kind in "${kinds[@]}"; do
  [ -f "$work/i686/$kind-dedup.exe" ] || break
  added=$(( $(size "$work/i686/$kind-dedup.exe") - $(size "$work/i686/$kind-default.exe") ))
  printf 'two identical 10 MiB items add to %-16s %12d bytes (%.2f MiB)\n' "$kind:" "$added" "$(echo "$added / 1048576" | bc -l)"
done
[ ${#compress[@]} -gt 0 ] || echo "(setup-pack of $build offers no --compress: only raw installers of ours)"

# --- The install times.
[ "${PEER_TIMES:-1}" = 0 ] && exit 0
source "$sources/.ci/wine-env.sh"
if [ "$SETUP_I386" = yes ]; then
  arch=i686 loader=/usr/lib/wine/wine
elif [ "${PEER_ARCH:-}" = x86_64 ]; then
  arch=x86_64 loader=/usr/lib/wine/wine64
  echo
  echo "No install times of the shipped 32-bit installers: $(setup_i386_reason), and the peer's i686 stubs are 32-bit too."
  echo "Timed instead (PEER_ARCH=x86_64): the x86_64 build of ours against the peer's amd64-unicode stubs, under 64-bit Wine."
  echo "Packing (x86_64) ..." >&2
  make_installers x86_64 "${timed[@]}"
else
  echo
  echo "No install times: $(setup_i386_reason); the shipped installer and the peer's x86 stubs are"
  echo "32-bit programs, which only Wine's 32-bit loader runs. (PEER_ARCH=x86_64 times the x86_64 forms.)"
  exit 0
fi

mkdir -p "$work/wine"
[ "$(id -u)" -eq 0 ] && chown "$SETUP_WINE_USER" "$work/wine" && chmod -R a+rX "$work/$arch" "$work/payloads"
setup_as_wine_user bash -c "source '$sources/tests/wine/prefix.sh' && wine_copy_prefix '$work/wine'" || { echo "peer.sh: cannot copy the Wine prefix" >&2; exit 2; }
fifo=$work/displayfd
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 display <"$fifo" || { echo "peer.sh: no virtual display could be started" >&2; exit 2; }
wine_env=(env WINEPREFIX="$work/wine/prefix" HOME="$work/wine/home" DISPLAY=":$display")
setup_as_wine_user "${wine_env[@]}" wineserver -p >/dev/null 2>&1 </dev/null

# One install with /S into a new folder: prints its wall time in seconds, after checking that every
# file arrived (ours removes file.lst after the install; the peer's copies it as a file like any).
drive_c=$work/wine/prefix/drive_c
run_install() {  # KIND PAYLOAD
  local exe=$work/$arch/$1-$2.exe target=$drive_c/peer/$1 start end want got
  rm -rf "$target"
  start=$(date +%s.%N)
  setup_as_wine_user "${wine_env[@]}" timeout 600 "$loader" "$exe" /S "/D=C:\\peer\\$1" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  want=$(find "$work/payloads/$2" -type f | wc -l)
  [[ $1 == ours* ]] && want=$((want - 1))
  got=$(find "$target" -type f 2>/dev/null | wc -l)
  [ "$got" = "$want" ] || { echo "peer.sh: $1 of $2 installed $got files, expected $want" >&2; exit 1; }
  echo "$end - $start" | bc -l
}
declare -A times
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Timing under Wine ($arch): a warm-up round, then $runs rounds, the installers in turns ..." >&2
for round in $(seq 0 "$runs"); do
  for p in "${timed[@]}"; do
    for kind in "${kinds[@]}"; do
      t=$(run_install "$kind" "$p") || exit 1
      [ "$round" = 0 ] || times[$kind-$p]+="$t "
    done
  done
done
median() { printf '%s\n' $1 | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo
echo "Install times under Wine ($arch), /S into a new folder, median of $runs, net of the same side's installer of the default payload:"
printf '%-10s' payload
for kind in "${kinds[@]}"; do printf ' %16s' "$kind"; done
for kind in "${kinds[@]}"; do [[ $kind == ours* ]] && printf ' %14s %14s' "$kind/lzma" "$kind/zlib"; done
echo
for p in "${timed[@]}"; do
  printf '%-10s' "$p"
  declare -A net=()
  for kind in "${kinds[@]}"; do
    net[$kind]=$(echo "$(median "${times[$kind-$p]}") - $(median "${times[$kind-default]}")" | bc -l)
    if [ "$p" = default ]; then
      printf ' %15.3fs' "$(median "${times[$kind-$p]}")"
    else
      printf ' %15.3fs' "${net[$kind]}"
    fi
  done
  if [ "$p" != default ]; then
    for kind in "${kinds[@]}"; do
      [[ $kind == ours* ]] || continue
      for peer in nsis-lzma nsis-zlib; do
        if [ "$(echo "${net[$peer]} > 0.05" | bc -l)" = 1 ]; then
          printf ' %14.2f' "$(echo "${net[$kind]} / ${net[$peer]}" | bc -l)"
        else
          printf ' %14s' "-"
        fi
      done
    done
  fi
  echo
done
echo "(the default payload's row: whole run times, start-up included, which the other rows are net of; load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg))"
for p in "${timed[@]}"; do
  for kind in "${kinds[@]}"; do echo "  runs $kind $p: ${times[$kind-$p]}"; done
done
