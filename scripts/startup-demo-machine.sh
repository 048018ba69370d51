# Sourced by run-startup.sh and the start-up window's Xvfb test: the stand-in machine of a
# restored Windows at its first logon, in audit mode, and the stand-in portal beside it.

# startup_demo_machine <folder> <program> <portal port> [options lines...]: makes the machine
# in <folder> (mode 0700, ours alone): an emulated system disk with C: and a disk whose one
# partition is RAW; on C: State.ini in audit mode, ReAgent.xml with its recovery image,
# Windows\Panther\unattend.xml, TOV_script.cmd and tov-startup-options.cfg holding the lines
# given; the stand-in's demo tools; WMI answers of a Windows 11 Pro desktop; the network check
# pointed at the portal's port; a driver library folder on D:. The demo tools come from the
# stand-in itself (startup_demo_tools), unless <folder>/tools already holds a copy of them.
startup_demo_machine() {
    local root=$1 program=$2 port=$3
    shift 3
    mkdir -p "$root" && chmod 700 "$root" || return 1
    [[ -d $root/tools ]] || startup_demo_tools "$root/tools" "$program" || return 1

    cat >"$root/machine.json" <<JSON
{"name": "tovstartup-demo", "winpe": false, "firmware": "uefi", "s3": true, "allow": [], "withheldPrivileges": [],
 "hardwareSource": "fixtures", "timeZone": "UTC", "architecture": "x64",
 "networkCheckAddress": "127.0.0.1:$port"}
JSON
    local mib=1048576
    cat >"$root/drives.json" <<JSON
{"drives": [
 {"number": 0, "personality": "ata", "bus": "sata", "model": "Demo System SSD", "serial": "TOVDEMO0", "firmware": "1",
  "sizeBytes": $((64 * mib)),
  "partitions": [{"offset": $mib, "length": $((62 * mib)), "letters": ["C"], "label": "Windows"}]},
 {"number": 1, "personality": "ata", "bus": "sata", "model": "Demo Data HDD", "serial": "TOVDEMO1", "firmware": "1",
  "sizeBytes": $((64 * mib)),
  "partitions": [{"offset": $mib, "length": $((62 * mib)), "fileSystem": "RAW"}]}
]}
JSON
    # Each disk's medium carries the partition table drives.json describes, as a restore left it.
    mkdir -p "$root/images"
    local n
    for n in 0 1; do
        truncate -s $((64 * mib)) "$root/images/drive$n.img" &&
            printf 'label: dos\nstart=2048, size=126976, type=7\n' |
            sfdisk --quiet --no-reread --no-tell-kernel "$root/images/drive$n.img" || return 1
    done
    mkdir -p "$root/wmi" "$root/registry" "$root/efivars" "$root/state" "$root/drives/D/DriverLibrary"
    echo '{"profiles": [{"name": "Workshop Wi-Fi", "interface": "Wi-Fi"}]}' >"$root/wlan.json"
    # efivarfs layout: four attribute bytes, then the value (Secure Boot on).
    printf '\x06\x00\x00\x00\x01' >"$root/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c"
    echo '[{"Caption": "Microsoft Windows 11 Pro", "Version": "10.0.22631"}]' >"$root/wmi/Win32_OperatingSystem.json"
    echo '[{"Manufacturer": "Corvane Demo", "Model": "Desktop 1"}]' >"$root/wmi/Win32_ComputerSystem.json"
    echo '[{"SerialNumber": "None"}]' >"$root/wmi/Win32_SystemEnclosure.json"
    echo '[{"SerialNumber": "DEMO-0001"}]' >"$root/wmi/Win32_Bios.json"
    echo '[]' >"$root/wmi/Win32_PnPEntity.json"

    local c=$root/drives/C
    mkdir -p "$c/Windows/Setup/State" "$c/Windows/System32/Recovery" "$c/Windows/Panther" "$c/Recovery/WindowsRE" \
        "$c/Windows/System32/DriverStore/FileRepository/demonet.inf_amd64_0001" "$c/Users/Public/Desktop"
    printf '[State]\r\nImageState=IMAGE_STATE_SPECIALIZE_RESEAL_TO_AUDIT\r\n' >"$c/Windows/Setup/State/State.ini"
    printf '<?xml version="1.0" encoding="utf-8"?>\r\n<WindowsRE version="2.0"><WinreLocation path="\\Recovery\\WindowsRE" id="0" offset="1048576" guid="{6b1c8f2e-3d4a-4b5c-9e6f-7a8b9c0d1e2f}"/></WindowsRE>\r\n' \
        >"$c/Windows/System32/Recovery/ReAgent.xml"
    printf 'demo recovery image\n' >"$c/Recovery/WindowsRE/winre.wim"
    printf '<?xml version="1.0" encoding="utf-8"?>\r\n<unattend xmlns="urn:schemas-microsoft-com:unattend"/>\r\n' \
        >"$c/Windows/Panther/unattend.xml"
    printf '@echo off\r\nstart "" "C:\\TovStartup.exe"\r\n' >"$c/TOV_script.cmd"
    printf '[Version]\r\nClass=Net\r\n' >"$c/Windows/System32/DriverStore/FileRepository/demonet.inf_amd64_0001/demonet.inf"
    printf '%s\n' "# Written by the eraser after the restore." "$@" >"$c/tov-startup-options.cfg"
}

# startup_demo_tools <folder> <program>: the stand-in's demo tools copied to <folder>. The
# program, run once outside audit mode, makes its built-in demo machine in a folder of its
# own and ends at once without running a task. Nothing reads how that run ends, so a
# sanitized build's leak check, which took seconds at its exit, is left out.
startup_demo_tools() {
    local seed
    seed=$(mktemp -d) || return 1
    (unset WINAPI_MACHINE; TMPDIR=$seed QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        "$2" --dry-run=false >/dev/null 2>&1) || true
    local built="$seed/winapi-demo-machine-$(id -u)"
    if [[ ! -d $built/tools ]]; then
        echo "startup_demo_tools: the program made no demo machine in $seed" >&2
        rm -rf "$seed"
        return 1
    fi
    cp -R "$built/tools" "$1"
    rm -rf "$seed"
}

# start_demo_portal <folder> <user> <password> <report>: starts the stand-in portal (its program
# in $portal_program) on a free loopback port serving the report; its uploads are kept in
# <folder>/uploads. Sets $portal_pid, $portal_url and $portal_authority (the PEM to trust).
start_demo_portal() {
    local folder=$1
    mkdir -p "$folder/uploads" "$folder/tmp"
    : >"$folder/portal.out"
    TMPDIR=$folder/tmp STANDIN_PORTAL_PASSWORD=$3 "$portal_program" 0 "$2" 127.0.0.1 "$4" "$folder/uploads" \
        >"$folder/portal.out" 2>&1 &
    portal_pid=$!
    local deadline=$((SECONDS + 60))
    until grep -q '^trust ' "$folder/portal.out"; do
        if ((SECONDS >= deadline)) || ! kill -0 "$portal_pid" 2>/dev/null; then
            echo "start_demo_portal: the portal did not start:" >&2
            cat "$folder/portal.out" >&2
            return 1
        fi
        sleep 0.1
    done
    portal_url=$(sed -n 's/^listening on \(https:[^ ]*\).*/\1/p' "$folder/portal.out")
    portal_authority=$(sed -n 's/^trust //p' "$folder/portal.out")
}

# The port of $portal_url.
demo_portal_port() { printf '%s' "${portal_url##*:}"; }

# verify_startup_upload <report> <public key PEM>: whether the start-up program's signature
# (key 1128) over the report verifies, checked as the portal would from the bytes alone:
# python3 rebuilds the signed text (the report element without the user data, the issue
# report, the key and integrity elements and every blank) and openssl checks the RSA-PSS
# signature over its SHA-256.
verify_startup_upload() {
    local report=$1 key=$2 scratch
    scratch=$(mktemp -d) || return 1
    xmllint --xpath "string(//log_entry[author/product_name/@id='19']/integrity)" "$report" 2>/dev/null |
        base64 -d >"$scratch/sig.bin" 2>/dev/null
    python3 -c '
import re, sys, unicodedata
t = sys.stdin.buffer.read().decode("utf-8")
t = t[t.index("<report>"):t.rindex("</report>") + len("</report>")]
for name in ("user_data", "corvane_issue_report"):
    t = re.sub(r"<" + name + r"(\s[^>]*)?(/>|>.*?</" + name + r">)", "", t, count=1, flags=re.S)
t = re.sub(r"<key identifier=\"[0-9]+\"/>", "", t)
t = re.sub(r"<integrity>.*</integrity>", "", t)
t = "".join(c for c in t if c not in "\t\n\v\f\r\x85" and unicodedata.category(c) not in ("Zs", "Zl", "Zp"))
sys.stdout.buffer.write(t.encode("utf-8"))' <"$report" >"$scratch/signed.txt" &&
        [[ -s $scratch/sig.bin ]] &&
        openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 -verify "$key" \
            -signature "$scratch/sig.bin" "$scratch/signed.txt" >/dev/null 2>&1
    local ok=$?
    rm -rf "$scratch"
    return $ok
}
