#!/usr/bin/env bash
# The stavenholt program as a user runs it from the build tree: its resources read back
# with objcopy, its five commands, its command line and its log. "wizard" as the mode runs
# the no-argument start on an X server of the script's own instead (own-display.sh).
#   stavenholt-program.sh <stavenholt> <quillmere> <scratch folder> console|wizard [<stubs> [<part>]]
# <stubs>: the stub libraries of resources 7, 8 and 9, joined by commas (console mode).
# <part>: the console checks run in parts, each a test of its own with its own scratch
# folder: resources, embed, stick, iso or commands; all of them when not given.
set -uo pipefail
original=$1
eraser=$2
scratch=$3
mode=$4
IFS=, read -r -a stubs <<<"${5:-}"
part=${6:-all}
case $part in
all | resources | embed | stick | iso | commands) ;;
*) echo "no part named $part" >&2 && exit 2 ;;
esac
in_part() { [[ $part == all || $part == "$1" ]]; }
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Each run is of a link to the program in the scratch folder, so its debug.log lies there.
program=$scratch/stavenholt
ln "$original" "$program" 2>/dev/null || cp "$original" "$program"
# A machine of the script's own: nothing reaches this computer.
export WINAPI_MACHINE=$scratch/machine
mkdir -m 700 "$WINAPI_MACHINE"
unset QT_QPA_PLATFORM
# As a desktop session gives it.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Runs the program; its standard output, standard error and exit code in $out, $err, $code.
run() {
    local bin=$1
    shift
    "$bin" "$@" >"$scratch/out" 2>"$scratch/err"
    code=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}
expect() {
    local what=$1 want_code=$2 want_out=$3
    [[ $code == "$want_code" ]] || fail "$what: exit $code, not $want_code"
    [[ $out == "$want_out" ]] || fail "$what: printed [$out], not [$want_out]"
}
# A failure: its text on standard error, nothing on standard output.
expect_failure() {
    local what=$1 want_code=$2 want_err=$3
    [[ $code == "$want_code" ]] || fail "$what: exit $code, not $want_code"
    [[ $err == "$want_err" ]] || fail "$what: said [$err], not [$want_err]"
    [[ -z $out ]] || fail "$what: printed [$out] on standard output"
}
# Written into a file: no escape sequence, no screen clear.
no_escapes() {
    LC_ALL=C grep -q $'\x1b' "$2" && fail "$1 wrote escape sequences into a file: $(LC_ALL=C grep -c $'\x1b' "$2") lines"
}
section() {
    objcopy --dump-section ".rsrc.10.$2=$3" "$1" "$scratch/objcopy-scratch" 2>/dev/null
    rm -f "$scratch/objcopy-scratch"
}

if [[ $mode == wizard ]]; then
    export QT_QPA_PLATFORM=xcb
    # No session bus here: without this, Qt's accessibility bridge autolaunches one, whose
    # daemon can outlive the program.
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    rm -f "$scratch/debug.log"
    "$program" >"$scratch/out" 2>"$scratch/err" &
    pid=$!
    window=
    # A bound for a loaded machine; a program that ends before its window shows ends the wait.
    deadline=$((SECONDS + 120))
    while ((SECONDS < deadline)) && [[ -z $window ]] && kill -0 "$pid" 2>/dev/null; do
        window=$(xdotool search --onlyvisible --name '^Corvane Stavenholt 1\.2\.8 \(quillmere\)$' 2>/dev/null | head -1)
        [[ -z $window ]] && sleep 0.1
    done
    if [[ -z $window ]]; then
        if kill -0 "$pid" 2>/dev/null; then
            fail "the wizard's window did not appear within 120 s"
            gdb -p "$pid" -batch -ex 'thread apply all bt 20' >&2 2>/dev/null
            kill "$pid" 2>/dev/null
        else
            fail "the wizard ended before its window appeared"
        fi
    else
        [[ -n ${SHOT:-} ]] && import -window root "$SHOT"
        # Closed as a window manager closes it.
        /usr/bin/python3 - "$window" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
protocols = d.intern_atom('WM_PROTOCOLS')
close = d.intern_atom('WM_DELETE_WINDOW')
w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [close, X.CurrentTime, 0, 0, 0])))
d.flush()
PY
    fi
    deadline=$((SECONDS + 30))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the wizard did not end when its window was closed"
        # Where it hangs, for the one reading the failure.
        gdb -p "$pid" -batch -ex 'thread apply all bt 20' >&2 2>/dev/null
        kill "$pid"
    fi
    wait "$pid"
    code=$?
    if [[ $code != 0 ]]; then
        fail "the wizard ended with $code; it wrote on standard error:"
        tail -n 40 "$scratch/err" >&2
    fi
    [[ -s $scratch/out ]] && fail "the wizard printed on standard output: $(cat "$scratch/out")"
    [[ -e $scratch/debug.log ]] && fail "the wizard wrote a debug.log"
    ((failures == 0)) && rm -rf "$scratch"
    exit $((failures > 0))
fi

description="Erases the computer's drives by an erasure standard and reports each erasure"

if in_part resources; then
    # The wizard without any display: the reason, and the eraser's code for it.
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$scratch/out" 2>"$scratch/err"
    code=$?
    [[ $code == 4 ]] || fail "the wizard without a display ended with $code, not 4"
    grep -q '^No display was found (DISPLAY and WAYLAND_DISPLAY are not set), so the wizard cannot start' "$scratch/err" \
        || fail "the wizard without a display printed [$(cat "$scratch/err")]"

    # The media script's wizard without a display ends as the programs end, before it builds.
    media_script=$(dirname "${BASH_SOURCE[0]}")/../../../scripts/build-media.sh
    env -u DISPLAY -u WAYLAND_DISPLAY bash "$media_script" --wizard >"$scratch/out" 2>"$scratch/err"
    code=$?
    [[ $code == 4 ]] || fail "build-media.sh --wizard without a display ended with $code, not 4"
    grep -q 'no display' "$scratch/err" || fail "build-media.sh --wizard without a display printed [$(cat "$scratch/err")]"

    # The resources, as objcopy reads them back.
    section "$program" 2 "$scratch/package.zip"
    section "$program" 6 "$scratch/uvc.inf"
    grep -q 'USB Video Camera (Vesko WinUSB)' "$scratch/uvc.inf" || fail "resource 6 is not the camera INF"
    # The boot images (QM_BOOT_RESOURCE_<id> names the file each was built from): a file of
    # 100 bytes or fewer is carried as a placeholder, any other byte for byte.
    for id in 3 4 5; do
        section "$program" $id "$scratch/r$id"
        size=$(stat -c %s "$scratch/r$id" 2>/dev/null || echo none)
        built_var=QM_BOOT_RESOURCE_$id
        built=${!built_var:-}
        if [[ -n $built && $(stat -c %s "$built") -gt 100 ]]; then
            cmp -s "$scratch/r$id" "$built" || fail "resource $id is not $built"
        else
            [[ $size != none && $size -le 100 ]] || fail "resource $id is no placeholder ($size bytes)"
        fi
    done
    ((${#stubs[@]} == 3)) || fail "three stub libraries expected, given: ${5:-none}"
    for index in 0 1 2; do
        id=$((7 + index))
        section "$program" $id "$scratch/r$id"
        cmp -s "$scratch/r$id" "${stubs[index]}" || fail "resource $id is not ${stubs[index]}"
    done

    run "$program" list
    expect "list" 0 "0) quillmere - $description"
    [[ $(tail -c 2 "$scratch/out" | od -An -c | tr -d ' ') == '\n\n' ]] || fail "list: no blank line after the entry"
    run "$program" list -a arm64
    expect_failure "list -a arm64" 2 $'No products of the specified architecture have been embedded for use'

    # extract: the package byte for byte, and the eraser inside it.
    run "$program" extract --destination "$scratch/out.zip"
    expect "extract" 0 $'Package successfully extracted'
    [[ $(tail -c 1 "$scratch/out" | od -An -c | tr -d ' ') == '\n' ]] || fail "extract: no line end after its line"
    cmp -s "$scratch/out.zip" "$scratch/package.zip" || fail "extract wrote other bytes than resource 2"
    unzip -p "$scratch/out.zip" 'output?quillmere?quillmere' >"$scratch/quillmere" 2>/dev/null
    cmp -s "$scratch/quillmere" "$eraser" || fail "the package's eraser is not the landed quillmere"

    # A copy whose package is a placeholder.
    placeholder=$scratch/placeholder/stavenholt
    mkdir -p "$scratch/placeholder"
    printf 'none' >"$scratch/none.bin"
    objcopy --update-section .rsrc.10.2="$scratch/none.bin" "$original" "$placeholder"
    run "$placeholder" list
    expect_failure "placeholder list" 1 $'Product resource package doesn\'t exist or could not be found'
    run "$placeholder" extract -o "$scratch/placeholder/out.zip"
    expect_failure "placeholder extract" 4 $'Invalid resource'
    [[ -e $scratch/placeholder/out.zip ]] && fail "placeholder extract made a file"
    # Two console runs of the copy append to its log: each logs the placeholder it found.
    logged=$(grep -c 'placeholder resource found' "$scratch/placeholder/debug.log" 2>/dev/null)
    run "$placeholder" extract -o "$scratch/placeholder/out.zip"
    again=$(grep -c 'placeholder resource found' "$scratch/placeholder/debug.log" 2>/dev/null)
    [[ $logged == 1 && $again == 2 ]] || fail "the copy's debug.log did not grow across runs ($logged, then $again)"
    [[ $(head -c 22 "$scratch/placeholder/debug.log") =~ ^\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\]\ $ ]] \
        || fail "the log's lines do not start with their time"
fi

if in_part embed; then
    # embed: two products, one named with backslashes and one with slashes.
    python3 - "$scratch" <<'PY'
import sys, zipfile
s = sys.argv[1]
def manifest(name, arch, start='/p/p'):
    return '{"name":"%s","description":"%s product","architecture":"%s","startItem":"%s"}' % (name, name, arch, start)
with zipfile.ZipFile(s + '/two.zip', 'w') as z:
    z.writestr('one\\manifest.json', manifest('One', 'amd64'))
    z.writestr('one\\p\\p', 'program one')
    z.writestr('two/manifest.json', manifest('Two', 'arm64'))
with zipfile.ZipFile(s + '/x.ZIP', 'w') as z:
    z.writestr('one/manifest.json', manifest('One', 'amd64'))
with zipfile.ZipFile(s + '/hostile.zip', 'w') as z:
    z.writestr('output/manifest.json', manifest('Hostile', 'amd64', '/../../x'))
with zipfile.ZipFile(s + '/nomanifest.zip', 'w') as z:
    z.writestr('one/program', 'program one')
with zipfile.ZipFile(s + '/badmanifest.zip', 'w') as z:
    z.writestr('one/manifest.json', manifest('One', 'amd64'))
    z.writestr('two/manifest.json', '{"name":"Two","architecture":"amd64"}')
# A valid manifest past the bound a copy reads (4 MiB), and more product folders than it reads.
with zipfile.ZipFile(s + '/bigmanifest.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('one/manifest.json', manifest('One', 'amd64'))
    z.writestr('big/manifest.json', manifest('Big', 'amd64')[:-1] + ',"padding":"' + 'x' * (5 << 20) + '"}')
with zipfile.ZipFile(s + '/manymanifests.zip', 'w') as z:
    for n in range(33):
        z.writestr('p%02d/manifest.json' % n, manifest('P%02d' % n, 'amd64'))
# Terminal escapes in a product's name and description: a window title, a cleared screen, the
# clipboard (OSC 52) and a C1 control sequence introducer.
with zipfile.ZipFile(s + '/escapes.zip', 'w') as z:
    z.writestr('one/manifest.json', '{"name":"E\\u001b]0;owned\\u0007","description":"\\u001b[2J\\u001b]52;c;aGk=\\u0007'
               '\\u009b31m","architecture":"amd64","startItem":"/p/p"}')
PY
    printf 'not an archive\n' >"$scratch/text.zip"
    : >"$scratch/empty.zip"
    run "$program" embed --file "$scratch/two.zip" --destination "$scratch/dir/b2"
    expect "embed" 0 $'Package successfully embedded'
    [[ $(tail -c 1 "$scratch/out" | od -An -c | tr -d ' ') == '\n' ]] || fail "embed: no line end after its line"
    section "$scratch/dir/b2" 2 "$scratch/b2-package"
    cmp -s "$scratch/b2-package" "$scratch/two.zip" || fail "embed: resource 2 is not two.zip"
    for id in 3 4 5 6 7 8 9; do
        section "$scratch/dir/b2" $id "$scratch/b2-r$id"
        section "$program" $id "$scratch/o-r$id"
        cmp -s "$scratch/b2-r$id" "$scratch/o-r$id" || fail "embed: resource $id changed"
    done
    ls "$scratch/dir" | grep -q '\.tmp$' && fail "embed left its temporary copy"
    run "$scratch/dir/b2" list
    expect "b2 list" 0 $'0) One - One product\n\n1) Two - Two product'

    # Refused packages leave the destination alone.
    cp "$scratch/dir/b2" "$scratch/b2.before"
    run "$program" embed -f "$scratch/missing.zip" -o "$scratch/dir/b2"
    expect_failure "embed of a missing file" 11 $'File doesn\'t exist, unable to embed package'
    run "$program" embed -f "$scratch/x.ZIP" -o "$scratch/dir/b3"
    expect_failure "embed of x.ZIP" 12 $'File must be a compressed archive, unable to embed package'
    [[ -e $scratch/dir/b3 ]] && fail "embed of x.ZIP wrote its destination"
    # A write that fails part way: the file-size limit lies below the new builder's size.
    limit=$(($(stat -c %s "$program") / 2))
    prlimit --fsize=$limit "$program" embed -f "$scratch/two.zip" -o "$scratch/dir/b2" >"$scratch/out" 2>"$scratch/err"
    code=$?
    [[ $code == 5 ]] || fail "embed under a file-size limit ended with $code, not 5"
    cmp -s "$scratch/dir/b2" "$scratch/b2.before" || fail "a failed embed changed its destination"
    ls "$scratch/dir" | grep -q '\.tmp$' && fail "a failed embed left its temporary copy"
    # Packages a copy could not list are refused with the reason, and no copy is made: text,
    # an empty file, no manifest, one folder's manifest without a start item, and a start
    # item outside its folder.
    while IFS='|' read -r name status message; do
        run "$program" embed -f "$scratch/$name.zip" -o "$scratch/dir/refused-$name"
        expect_failure "embed of $name.zip" "$status" "$message, unable to embed package"
        [[ -e $scratch/dir/refused-$name ]] && fail "embed of $name.zip wrote its destination"
    done <<'CASES'
text|12|File is not of a supported type: not a ZIP archive with files
empty|12|File is not of a supported type: not a ZIP archive with files
nomanifest|4|Invalid resource: no product folder holds a manifest.json
badmanifest|4|Invalid resource: two/manifest.json is not a valid manifest
hostile|4|Invalid resource: output/manifest.json is not a valid manifest
bigmanifest|4|Invalid resource: big/manifest.json is larger than 4194304 bytes
manymanifests|4|Invalid resource: more than 32 product folders hold a manifest.json
CASES
    # A package others may write, or a FIFO, is refused at once with why, as every file the
    # operator names is.
    cp "$scratch/two.zip" "$scratch/shared.zip"
    chmod 0666 "$scratch/shared.zip"
    mkfifo "$scratch/fifo.zip"
    for name in shared fifo; do
        why="the file may be written by other users"
        [[ $name == fifo ]] && why="the file is not a regular file"
        run timeout 60 "$program" embed -f "$scratch/$name.zip" -o "$scratch/dir/refused-$name"
        expect_failure "embed of $name.zip" 14 \
            "Failed to read file: $scratch/$name.zip ($why), unable to embed package"
        [[ -e $scratch/dir/refused-$name ]] && fail "embed of $name.zip wrote its destination"
    done
    ls "$scratch/dir" | grep -q '\.tmp$' && fail "a refused embed left a temporary copy"

    # A package's text reaches the terminal with its control characters shown escaped.
    run "$program" embed -f "$scratch/escapes.zip" -o "$scratch/dir/escapes"
    expect "embed of escapes.zip" 0 $'Package successfully embedded'
    run "$scratch/dir/escapes" list
    expect "list of the escapes" 0 '0) E\x1B]0;owned\x07 - \x1B[2J\x1B]52;c;aGk=\x07\x9B31m'
    LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' "$scratch/out" &&
        fail "list wrote control characters: $(od -c "$scratch/out" | head -5)"
fi

if in_part stick || in_part iso; then
    # The demo machine, fresh (the stand-in's own, in a temporary folder of the script's): a
    # stick made on its E: three times, read back from the stick's image by outside readers
    # each time, and refused for an arm64 WIM; an ISO from a
    # copy of its kit's WIM named relative to the current folder, with no build exception; the
    # same WIM as arm64, refused with 36.
    demo_tmp=$scratch/demo-tmp
    mkdir -m 700 "$demo_tmp"
    demo=$demo_tmp/winapi-demo-machine-$(id -u)
    kit_wim="$demo/drives/C/Program Files (x86)/Windows Kits/10/Assessment and Deployment Kit"
    kit_wim+="/Windows Preinstallation Environment/amd64/en-us/winpe.wim"
    demo_run() {
        (cd "$scratch" && env -u WINAPI_MACHINE TMPDIR="$demo_tmp" "$program" "$@") >"$scratch/out" 2>"$scratch/err"
        code=$?
        out=$(cat "$scratch/out")
        err=$(cat "$scratch/err")
    }
fi
if in_part stick; then
    # Three builds in a row, each a process of its own: each cleans the stick, gets its letter
    # back and makes it again, read back each time.
    stick=$demo/images/drive3.img
    for build in 1 2 3; do
        demo_run create --source "$kit_wim" --destination E:
        [[ $code == 0 ]] || fail "create $build on the demo stick: exit $code: $(tail -c 300 "$scratch/err")"
        [[ $err == *EXCEPTION* ]] && fail "create $build on the demo stick showed an exception: $(grep EXCEPTION "$scratch/err")"
        # Into a file the build's progress is lines, each once: no screen clears.
        no_escapes "create $build on the demo stick" "$scratch/out"
        grep -qx 'Mounting image' "$scratch/out" && grep -q '^\[|\{70\}\]  100%$' "$scratch/out" ||
            fail "create $build on the demo stick wrote no stage and whole gauge lines: $(head -c 300 "$scratch/out")"
        [[ $(grep -c '^Mounting image$' "$scratch/out") == 1 ]] || fail "create $build wrote its stage line more than once"
        sfdisk -d "$stick" 2>/dev/null | grep -q 'start=        2048, size=      391168, type=c, bootable' ||
            fail "the demo stick's table after build $build: $(sfdisk -d "$stick" 2>&1)"
        dd if="$stick" of="$scratch/stick-fat.img" bs=512 skip=2048 status=none
        fsck.fat -n "$scratch/stick-fat.img" >/dev/null 2>&1 || fail "the demo stick's FAT volume does not check after build $build"
        listing=$(MTOOLS_SKIP_CHECK=1 mdir -/ -b -i "$stick@@1048576" :: 2>&1)
        for file in ::/bootmgr.efi ::/EFI/Boot/bootx64.efi ::/sources/boot.wim; do
            grep -qix "$file" <<<"$listing" || fail "the demo stick lacks $file after build $build: $listing"
        done
        rm -f "$scratch/stick-fat.img"
    done
    # The same WIM as arm64 is refused as for an ISO, and the stick stays as it was.
    cp "$kit_wim" "$scratch/arm64-stick.wim"
    wimlib-imagex info "$scratch/arm64-stick.wim" 1 --image-property WINDOWS/ARCH=12 >/dev/null
    cp --sparse=always "$stick" "$scratch/stick-before.img"
    demo_run create --source ./arm64-stick.wim --destination E:
    [[ $code == 36 ]] || fail "an arm64 WIM for the demo stick ended with $code, not 36"
    cmp -s "$stick" "$scratch/stick-before.img" || fail "the refused arm64 build wrote to the demo stick"
    rm -f "$scratch/stick-before.img"

    # Failed builds, each failing at another step, leave no working folder behind (a
    # {uuid} folder with its mount folder in the temporary folder), and say what failed
    # on standard error, as plain lines.
    printf 'no WIM' >"$scratch/not-a.wim"
    cp "$kit_wim" "$scratch/boot-stick.wim"
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' >"$scratch/port"
    while IFS='|' read -r want_code said args; do
        read -r -a words <<<"${args//@port/$(cat "$scratch/port")}"
        said=${said//@port/$(cat "$scratch/port")}
        said=${said//\$scratch/$scratch}
        demo_run create "${words[@]}"
        what="create ${words[*]}"
        [[ $code == "$want_code" ]] || fail "$what: exit $code, not $want_code: $(tail -c 300 "$scratch/err")"
        grep -qF -- "$said" "$scratch/err" || fail "$what: standard error said [$(tail -c 300 "$scratch/err")]"
        grep -qF -- "$said" "$scratch/out" && fail "$what: the failure is on standard output"
        no_escapes "$what" "$scratch/out"
        no_escapes "$what" "$scratch/err"
        left=$(find "$demo_tmp" -mindepth 1 -maxdepth 1 -name '{*}')
        [[ -z $left ]] && continue
        fail "$what left $(echo "$left" | wc -l) working folder(s): $(find "$demo_tmp" -mindepth 1 -maxdepth 2 -name mount)"
        rm -rf "$demo_tmp"/{*}
    done <<'CASES'
11|File doesn't exist: |--source ./missing.wim --destination E:
29|Failed to download WIM file from URL: https://<REDACTED>@127.0.0.1:|--source https://operator:pw@127.0.0.1:@port\boot.wim --destination E:
29|(there is no file 127.0.0.1:@port/boot.wim in $scratch, so it was tried as a web address;|--source 127.0.0.1:@port/boot.wim --destination E:
17|Unable to mount build tool: the source is not a WIM image; it must be a Windows image file (.wim)|--source ./not-a.wim --destination E:
32|Build destination is not available|--source ./boot-stick.wim --destination Q:
CASES
fi
if in_part iso; then
    # The demo machine is made at the program's first start: the stick's run, or this one.
    if [[ ! -e $kit_wim ]]; then
        demo_run list
        [[ $code == 0 ]] || fail "list on the demo machine: exit $code: $(tail -c 300 "$scratch/out")"
    fi
    cp "$kit_wim" "$scratch/boot.wim"
    demo_run create --source boot.wim --destination demo.iso
    [[ $code == 0 ]] || fail "create from the relative boot.wim: exit $code: $(tail -c 300 "$scratch/err")"
    [[ $err == *EXCEPTION* ]] && fail "the demo ISO's build showed an exception: $(grep EXCEPTION "$scratch/err")"
    no_escapes "the demo ISO's build" "$scratch/out"
    [[ $(xorriso -indev "$scratch/demo.iso" -report_el_torito plain 2>/dev/null | grep -c '^El Torito boot img') == 2 ]] ||
        fail "the demo ISO has not its BIOS and UEFI entries"
    cp "$scratch/boot.wim" "$scratch/arm64.wim"
    wimlib-imagex info "$scratch/arm64.wim" 1 --image-property WINDOWS/ARCH=12 >/dev/null
    demo_run create --source ./arm64.wim --destination arm64.iso
    [[ $code == 36 ]] || fail "an arm64 WIM on this host ended with $code, not 36"
    [[ -e $scratch/arm64.iso ]] && fail "the arm64 WIM became an ISO"
    # The demo machine's DVD stores are hives the build's bcdedit edits.
    grep -a 'Cannot open registry hive' "$scratch/debug.log" &&
        fail "a build could not open a registry hive: $(grep -a -m1 'Cannot open registry hive' "$scratch/debug.log")"

    # What the working and runtime folders of the demo's temporary folder hold.
    run_folders() { find "$demo_tmp" -mindepth 1 -maxdepth 1 \( -name '{*}' -o -name 'stavenholt-runtime-*' \) | sort; }
    # Starts a build over the last ISO in the background, outside a desktop session (so it
    # makes its own runtime folder), and waits until it mounts the image: $build is its pid.
    build_in_background() {
        # Emptied here, before the build starts: the wait below must not read the last
        # build's lines, which its own redirection empties only once it runs.
        : >"$scratch/out"
        : >"$scratch/err"
        (cd "$scratch" && exec env -u WINAPI_MACHINE -u XDG_RUNTIME_DIR TMPDIR="$demo_tmp" "$program" create \
            --source boot.wim --destination demo.iso) >"$scratch/out" 2>"$scratch/err" &
        build=$!
        local deadline=$((SECONDS + 120))
        until grep -qx 'Mounting image' "$scratch/out" || ! kill -0 "$build" 2>/dev/null || ((SECONDS > deadline)); do
            sleep 0.05
        done
        grep -qx 'Mounting image' "$scratch/out" || fail "the background build did not start: $(tail -c 300 "$scratch/err")"
    }
    cp "$scratch/demo.iso" "$scratch/demo-before.iso"
    # SIGINT in the middle of a build: the cancel path, then the end SIGINT gives; the last
    # ISO as it was, and neither working nor runtime folder left.
    build_in_background
    [[ -n $(run_folders) ]] || fail "a running build shows no working folder (the checks below prove nothing)"
    kill -INT "$build"
    wait "$build"
    code=$?
    [[ $code == 130 ]] || fail "an interrupted build ended with $code, not as SIGINT ends it"
    grep -q '^Interrupted: the build was stopped' "$scratch/err" || fail "the interruption said [$(tail -c 300 "$scratch/err")]"
    cmp -s "$scratch/demo.iso" "$scratch/demo-before.iso" || fail "an interrupted build changed the last ISO"
    [[ -z $(run_folders) ]] || fail "an interrupted build left $(run_folders)"
    ls "$scratch" | grep -q '^demo\.iso\.' && fail "an interrupted build left a part of its ISO: $(ls "$scratch")"
    # A killed build leaves its folders; the next start removes them, but no folder that is
    # another's, unmarked, a link, or a running build's.
    build_in_background
    kill -KILL "$build"
    wait "$build"
    [[ -n $(run_folders) ]] || fail "a killed build left no folder (the start's removal is not shown)"
    mkdir -m 700 "$demo_tmp/{00000000-0000-0000-0000-000000000000}" "$scratch/held-elsewhere"
    : >"$scratch/held-elsewhere/.stavenholt-run"
    ln -s "$scratch/held-elsewhere" "$demo_tmp/{11111111-1111-1111-1111-111111111111}"
    planted=$(printf '%s\n' "$demo_tmp/{00000000-0000-0000-0000-000000000000}" \
        "$demo_tmp/{11111111-1111-1111-1111-111111111111}" | sort)
    demo_run list
    [[ $code == 0 ]] || fail "list after a killed build: exit $code"
    [[ $(run_folders) == "$planted" ]] || fail "a start after a killed build left [$(run_folders)]"
    [[ -e $scratch/held-elsewhere/.stavenholt-run ]] || fail "a start removed through a link"
    build_in_background
    running=$(run_folders)
    demo_run list
    [[ $(run_folders) == "$running" ]] || fail "a start beside a build left [$(run_folders)], not [$running]"
    wait "$build"
    code=$?
    [[ $code == 0 ]] || fail "the build beside the start ended with $code: $(tail -c 300 "$scratch/err")"
    rm -rf "$demo_tmp"/{00000000-0000-0000-0000-000000000000} "$demo_tmp"/{11111111-1111-1111-1111-111111111111}
    [[ -z $(run_folders) ]] || fail "a whole build left $(run_folders)"

    # scripts/build-media.sh with a refused option keeps the last ISO: a tree of the script
    # with this build's programs, its release build already done.
    tree=$scratch/media-tree
    mkdir -p "$tree/scripts" "$tree/build/release/builder" "$tree/build/release/eraser"
    cp "$(dirname "$0")/../../../scripts/build-media.sh" "$tree/scripts/"
    echo 'release_build() { :; }' >"$tree/scripts/release-build.sh"
    ln "$original" "$tree/build/release/builder/stavenholt" 2>/dev/null || cp "$original" "$tree/build/release/builder/stavenholt"
    ln -s "$eraser" "$tree/build/release/eraser/quillmere"
    cp "$scratch/demo-before.iso" "$tree/build/release/demo-media.iso"
    for refused in --bogus "--config BOGUS:1"; do
        env -u WINAPI_MACHINE TMPDIR="$demo_tmp" bash "$tree/scripts/build-media.sh" $refused >"$scratch/out" 2>"$scratch/err"
        code=$?
        [[ $code == 3 ]] || fail "build-media.sh $refused ended with $code: $(tail -c 300 "$scratch/err")"
        cmp -s "$tree/build/release/demo-media.iso" "$scratch/demo-before.iso" ||
            fail "build-media.sh $refused did not keep the last ISO"
    done
fi

if in_part commands; then
    # The command line.
    hint=" (the first word names the command: list, create, embed, extract or restore)"
    run "$program" bogus
    [[ $code == 3 ]] || fail "an unknown command ended with $code"
    [[ $err == "An invalid command was specified: bogus$hint"$'\n\n'"Usage: "* ]] || fail "an unknown command printed [$err]"
    run "$program" --bogus
    [[ $code == 3 && $err == "An invalid command was specified: --bogus$hint"$'\n\n'"Usage: "* ]] ||
        fail "--bogus alone: exit $code, [$err]"
    [[ $err == *"[list|create|embed|extract|restore] [command_options]"* ]] \
        || fail "an unknown command's help is not the general one"
    run "$program" embed -o "$scratch/b4"
    [[ $code == 3 && $err == "An input file path must be provided"$'\n\n'* && $err == *"--file <file-path>"* ]] \
        || fail "embed without a file: exit $code, [$err]"
    for help in -h -? --help -help; do
        run "$program" $help
        [[ $code == 0 && $out == *"Displays help on command line options."* ]] || fail "$help: exit $code"
    done
    # The general help names every command.
    run "$program" --help
    for command in list create embed extract restore; do
        [[ $out == *"$command"* ]] || fail "--help does not name $command"
    done
    run "$program" --version
    expect "--version" 0 $'Corvane Stavenholt 1.2.8'

    # Options a command does not take are named on standard error before its help, as the
    # eraser names them, and nothing is done.
    while IFS='|' read -r shown args; do
        read -r -a words <<<"${args//@/$scratch}"
        run "$program" "${words[@]}"
        [[ $code == 3 && $err == "Unknown option: $shown"$'\n\n'"Usage: "* && -z $out ]] ||
            fail "${words[*]}: exit $code, [$out], [$err]"
    done <<'CASES'
--bogus|create --bogus --source @/boot.wim --destination @/j.iso
--bogus|list --bogus
-bogus|list -bogus
--source|list --source adk
--bogus|extract --destination @/x.zip --bogus=1
--verbose|embed --file @/none.zip --destination @/e --verbose
-f|restore -f
CASES
    for made in j.iso x.zip e; do
        [[ -e $scratch/$made ]] && fail "a refused command line made $made"
    done

    # --config: a name the product's form has not, or a value its item cannot take, is
    # refused with what the item takes, before anything is written.
    items="PORTAL_URL, PORTAL_USER, PORTAL_PASSWORD, PORTAL_VALIDATE_CERT, ERASURE_STANDARD, CONSOLE"
    while IFS='|' read -r config message; do
        run "$program" create --source "$scratch/boot.wim" --destination "$scratch/config.iso" --config "$config"
        [[ $code == 3 && $err == "${message//@/$items}"$'\n\n'"Usage: "* ]] || fail "--config $config: exit $code, [$err]"
    done <<'CASES'
ERASURE_STANDARD:nonsense|Config item 'ERASURE_STANDARD' cannot take the value 'nonsense'; allowed values: nist, nist_purge, hmg_lower, hmg_higher
BOGUS:1|Unknown config item 'BOGUS'; the selected product's items are: @
CONSOLE:maybe|Config item 'CONSOLE' cannot take the value 'maybe'; allowed values: true, false
PORTAL_TEST:x|Config item 'PORTAL_TEST' takes no value
CASES
    [[ -e $scratch/config.iso ]] && fail "a refused --config wrote the ISO"

    # A build for an architecture the builder carries no product of says so.
    run "$program" create --architecture arm64 --source "$scratch/boot.wim" --destination "$scratch/arm64.iso"
    [[ $code == 4 && $err == *"Invalid resource: this builder carries no arm64 product"* ]] ||
        fail "create for arm64: exit $code, [$(tail -c 300 "$scratch/err")]"
    no_escapes "create for arm64" "$scratch/out"
    [[ -e $scratch/arm64.iso ]] && fail "create for arm64 wrote the ISO"

    # A source address's account is shown nowhere: not on the console, not in the log. The
    # address leads to a port of this machine that takes no connection.
    python3 - "$program" "$scratch" <<'PY' || fail "a source address's password was shown"
import os, socket, subprocess, sys
program, scratch = sys.argv[1:3]
held = socket.socket()
held.bind(("127.0.0.1", 0))
port = held.getsockname()[1]
failed = False
# As typed, whatever Qt makes of it: with a slash, with a backslash, without a scheme, with
# backslashes or one slash after the scheme, pasted with a blank; a share's path (a file
# that is not there) is shown without its server's account too.
fetched = "https://<REDACTED>@127.0.0.1:%d/boot.wim" % port
for form, code, shown in (
        ("https://operator:s3cr3t-word@127.0.0.1:%d/boot.wim", 29, fetched),
        ("https://operator:s3cr3t-word@127.0.0.1:%d\\boot.wim", 29, fetched),
        ("operator:s3cr3t-word@127.0.0.1:%d\\boot.wim", 29, fetched),
        ("https:\\\\operator:s3cr3t-word@127.0.0.1:%d\\boot.wim", 29, fetched),
        ("https:/\\operator:s3cr3t-word@127.0.0.1:%d\\boot.wim", 29, fetched),
        (" https://operator:s3cr3t-word@127.0.0.1:%d/boot.wim", 29, fetched),
        ("//operator:s3cr3t-word@127.0.0.1:%d/boot.wim", 11, "//<REDACTED>@127.0.0.1:%d/boot.wim" % port),
        ("\\\\operator:s3cr3t-word@127.0.0.1:%d\\boot.wim", 25, "Build source is not available: wim")):
    source = form % port
    run = subprocess.run([program, "create", "--source", source, "--destination", os.path.join(scratch, "url.iso")],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    with open(os.path.join(scratch, "debug.log"), "rb") as f:
        log = f.read()
    for where, text in (("standard output", run.stdout), ("standard error", run.stderr), ("debug.log", log)):
        if b"s3cr3t-word" in text or b"operator" in text:
            print("FAIL: the password of %s is in %s" % (source, where), file=sys.stderr)
            failed = True
    if run.returncode != code or shown.encode() not in run.stderr:
        print("FAIL: %s: exit %d, said %r" % (source, run.returncode, run.stderr[-300:]), file=sys.stderr)
        failed = True
sys.exit(1 if failed else 0)
PY

    # The console: on a terminal the program attaches to it, so its output begins on a fresh
    # line below the caller's prompt and escape sequences are switched on for standard output;
    # a console mode that cannot be fetched, read or set is logged, and the output still
    # comes. On pipes there is no console: the output goes to the pipe as it is.
    python3 - "$program" "$WINAPI_MACHINE" "$scratch" <<'PY' || fail "the console checks failed"
import json, os, pty, subprocess, sys
program, machine, scratch = sys.argv[1:4]
failed = False
def check(ok, what):
    global failed
    if not ok:
        print("FAIL:", what, file=sys.stderr)
        failed = True
# All the program wrote on the terminal's other end, until it closed; the end is closed.
def read_terminal(master):
    out = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    return out
def on_terminal(faults):
    path = os.path.join(machine, "console", "faults.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(faults, f)
    master, slave = pty.openpty()
    run = subprocess.Popen([program, "list"], stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    return run.wait(timeout=60), read_terminal(master).decode()
def events():
    with open(os.path.join(machine, "events.log")) as f:
        return [line for line in f.read().splitlines() if line.startswith("console ")]
def log():
    # None yet when no earlier run of this part wrote one.
    try:
        with open(os.path.join(scratch, "debug.log"), encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""

code, out = on_terminal({})
check(code == 0 and out.startswith("\r\n0) quillmere - "), "list on a terminal printed %r" % out)
check(events() == ["console SetConsoleMode standard output 0x0007"], "the terminal's modes: %r" % events())
for call, error, text in [("GetStdHandle", 6, "Failed to fetch StdOut console handle \n The handle is invalid."),
                          ("GetConsoleMode", 6, "Failed to get current StdOut console mode \n The handle is invalid."),
                          ("SetConsoleMode", 87, "Failed to set new StdOut console mode \n The parameter is incorrect.")]:
    before = log().count(text)
    code, out = on_terminal({call: error})
    check(code == 0 and out.startswith("\r\n0) quillmere - "), "list with %s failing printed %r" % (call, out))
    check(log().count(text) == before + 1, "no log line for %s failing" % call)
check(len(events()) == 1, "a failed mode call changed a mode: %r" % events())
os.remove(os.path.join(machine, "console", "faults.json"))

piped = subprocess.run([program, "list"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
check(piped.returncode == 0 and piped.stdout.startswith(b"0) quillmere - "), "list on a pipe printed %r" % piped.stdout)
check(len(events()) == 1, "a run on pipes set a console mode")

# With the other stream on the terminal, a stream led to a file or a pipe stays there, as
# "> file" and "| grep" ask; what is redirected gets no console line end.
def beside_terminal(arguments, **streams):
    master, slave = pty.openpty()
    kinds = {"stdin": slave, "stdout": slave, "stderr": slave}
    kinds.update(streams)
    run = subprocess.Popen([program] + arguments, start_new_session=True, **kinds)
    os.close(slave)
    seen = read_terminal(master)
    piped = run.stdout.read() if run.stdout else b""
    return run.wait(timeout=60), seen, piped

listed = os.path.join(scratch, "listed")
with open(listed, "wb") as f:
    code, seen, _ = beside_terminal(["list"], stdout=f)
with open(listed, "rb") as f:
    written = f.read()
check(code == 0 and written.startswith(b"0) quillmere - "), "list > file wrote %r" % written)
check(seen == b"", "list > file wrote %r on the terminal" % seen)
code, seen, piped = beside_terminal(["list"], stdout=subprocess.PIPE)
check(code == 0 and piped.startswith(b"0) quillmere - "), "list | grep piped %r" % piped)
check(seen == b"", "list | grep wrote %r on the terminal" % seen)
check(len(events()) == 1, "a run with its output redirected set a console mode: %r" % events())
refused = os.path.join(scratch, "refused")
with open(refused, "wb") as f:
    code, seen, _ = beside_terminal(["bogus"], stderr=f)
with open(refused, "rb") as f:
    written = f.read()
check(code == 3 and written.startswith(b"An invalid command was specified: bogus"), "bogus 2> file wrote %r" % written)
check(seen == b"\r\n", "bogus 2> file wrote %r on the terminal" % seen)

# On a terminal the build is drawn: the screen cleared for each redraw, the failure in bold
# red in the display. With standard error led to a file, the failure is there too, plain.
code, seen, _ = beside_terminal(["create", "-s", "adk", "-o", os.path.join(scratch, "t.iso")])
check(code == 25 and b"\x1b[2J\x1b[1;1H" in seen and b"\x1b[31m\x1b[1mBuild source is not available: adk" in seen,
      "create on a terminal showed %r" % seen[-300:])
failure = os.path.join(scratch, "failure")
with open(failure, "wb") as f:
    code, seen, _ = beside_terminal(["create", "-s", "adk", "-o", os.path.join(scratch, "t.iso")], stderr=f)
with open(failure, "rb") as f:
    written = f.read()
check(code == 25 and written.endswith(b"Build source is not available: adk\n") and b"\x1b" not in written,
      "create 2> file wrote %r" % written[-300:])
sys.exit(1 if failed else 0)
PY

    # restore and create on this machine.
    run "$program" restore
    expect_failure "restore" 11 $'EXCEPTION: File doesn\'t exist: No BCD backup found\n'"restore puts back the boot configuration that a build with --destination system saved before it made its own boot entry the default; no such backup is on this computer, so nothing was changed"
    # This machine has no deployment kit, and no fallback is named.
    run "$program" create -s adk -o "$scratch/out.iso"
    [[ $code == 25 && $err == "Build source is not available: adk" ]] || fail "create: exit $code, [$err]"
    no_escapes "create -s adk" "$scratch/out"

    # extract into a folder that is not there makes it, as create does.
    run "$program" extract --destination "$scratch/nodir/deeper/p.zip"
    expect "extract into a new folder" 0 $'Package successfully extracted'
    [[ -s $scratch/nodir/deeper/p.zip ]] || fail "extract into a new folder wrote no package"
    # Its entries name their folders with '/', so that unzip makes the folders.
    unzip -Z1 "$scratch/nodir/deeper/p.zip" | grep -qx 'output/manifest.json' ||
        fail "the extracted package's names: $(unzip -Z1 "$scratch/nodir/deeper/p.zip" | head -3)"

    # An extract that cannot be written whole (here a file-size limit below the package's
    # size) leaves the earlier file of that name as it was, and nothing beside it.
    mkdir -p "$scratch/keep"
    printf 'earlier' >"$scratch/keep/p.zip"
    (ulimit -f 1 && run "$program" extract --destination "$scratch/keep/p.zip" && echo "$code" >"$scratch/keep.code")
    [[ $(cat "$scratch/keep.code") == 6 ]] || fail "extract past the size limit: exit $(cat "$scratch/keep.code")"
    [[ $(cat "$scratch/keep/p.zip") == earlier ]] || fail "a failed extract changed the earlier file"
    [[ $(ls -A "$scratch/keep") == p.zip ]] || fail "a failed extract left: $(ls -A "$scratch/keep")"

    # Without a session's runtime folder none is asked for on standard error, and none is
    # left in the temporary folder.
    mkdir -m 700 "$scratch/runtime-tmp"
    env -u XDG_RUNTIME_DIR TMPDIR="$scratch/runtime-tmp" "$program" list >"$scratch/out" 2>"$scratch/err"
    code=$?
    [[ $code == 0 && ! -s $scratch/err ]] || fail "list without XDG_RUNTIME_DIR: exit $code, [$(cat "$scratch/err")]"
    [[ -z $(ls -A "$scratch/runtime-tmp") ]] || fail "list without XDG_RUNTIME_DIR left $(ls -A "$scratch/runtime-tmp")"
    env -u XDG_RUNTIME_DIR TMPDIR="$scratch/runtime-tmp" "$program" --help >/dev/null 2>"$scratch/err"
    [[ -z $(ls -A "$scratch/runtime-tmp") && ! -s $scratch/err ]] ||
        fail "--help without XDG_RUNTIME_DIR left $(ls -A "$scratch/runtime-tmp"), said [$(cat "$scratch/err")]"
fi

((failures == 0)) && rm -rf "$scratch"
exit $((failures > 0))
