#include "winapi/machine/DemoTools.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <utility>
#include <vector>

namespace winapi {

namespace {

struct DemoTool {
    const char* name;
    const char* body;
};

// POSIX shell, so they run wherever the stand-in does; a fact this computer does not
// offer is left out rather than invented.
const DemoTool demoTools[] = {
    { "msinfo32", R"sh(# msinfo32 /report <file>
[ "$1" = "/report" ] && [ -n "$2" ] || { echo "Usage: msinfo32 /report <file>" >&2; exit 1; }
out=$(printf '%s' "$2" | tr '\\' '/')
{
  echo "System Information report"
  echo
  echo "[System Summary]"
  echo "OS Name	$(uname -s) $(uname -r)"
  echo "Version	$(uname -v)"
  echo "System Name	$(uname -n)"
  echo "System Type	$(uname -m)"
  for f in sys_vendor product_name product_version board_vendor board_name bios_vendor bios_version bios_date; do
    [ -r /sys/class/dmi/id/$f ] && echo "$f	$(cat /sys/class/dmi/id/$f)"
  done
  grep -m1 '^model name' /proc/cpuinfo 2>/dev/null | sed 's/^model name[[:space:]]*:[[:space:]]*/Processor	/'
  grep -m1 '^MemTotal' /proc/meminfo 2>/dev/null | sed 's/^MemTotal:[[:space:]]*/Installed Physical Memory	/'
} > "$out"
)sh" },
    { "ipconfig", R"sh(# ipconfig [/all]
case "$1" in ""|/all|/ALL) ;; *) echo "Error: unrecognized or incomplete command line." >&2; exit 1 ;; esac
echo "Windows IP Configuration"
echo
if command -v ip >/dev/null 2>&1; then ip addr; else
  for d in /sys/class/net/*; do echo "$(basename "$d")	$(cat "$d/address" 2>/dev/null)	$(cat "$d/operstate" 2>/dev/null)"; done
fi
)sh" },
    { "driverquery", R"sh(# driverquery [/v] [/fo list]
echo "Loaded kernel modules"
echo
if command -v lsmod >/dev/null 2>&1; then lsmod; elif [ -r /proc/modules ]; then cat /proc/modules; else echo "(none listed)"; fi
)sh" },
    { "sc", R"sh(# sc query
[ "$1" = "query" ] || { echo "[SC] OpenService FAILED 1060:" >&2; echo "The specified service does not exist as an installed service." >&2; exit 1; }
if command -v systemctl >/dev/null 2>&1 && systemctl list-units --type=service --all --no-pager 2>/dev/null; then exit 0; fi
echo "PID COMMAND"
ps -eo pid=,comm= 2>/dev/null
)sh" },
    // Microsoft's OEM activation tool, as far as the product-key task uses it: the
    // assembly writes a made-up key and its report, the report adds a hardware hash.
    { "oa3tool", R"sh(# oa3tool /Assemble /ConfigFile=<cfg> | /Report /NoKeyCheck /ConfigFile=<cfg> /LogTrace=<file>
mode= cfg= trace=
for a in "$@"; do
  case "$a" in
    /Assemble) mode=assemble ;;
    /Report) mode=report ;;
    /NoKeyCheck) ;;
    /ConfigFile=*) cfg=$(printf '%s' "${a#/ConfigFile=}" | tr '\\' '/') ;;
    /LogTrace=*) trace=$(printf '%s' "${a#/LogTrace=}" | tr '\\' '/') ;;
    *) echo "Invalid parameter: $a"; exit 1 ;;
  esac
done
[ -n "$mode" ] && [ -r "$cfg" ] || { echo "Usage: oa3tool /Assemble|/Report /ConfigFile=<file>"; exit 1; }
# The text of an element of the configuration, its XML escapes undone.
value() {
  sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$cfg" | head -n 1 |
    sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g'
}
bin=$(value AssembledBinaryFile | tr '\\' '/')
xml=$(value ReportedXMLFile | tr '\\' '/')
[ -n "$bin" ] && [ -n "$xml" ] || { echo "The configuration names no output files"; exit 1; }
if [ "$mode" = assemble ]; then
  grep -q '<ServerBased>' "$cfg" && [ -n "$(value IPAddress)" ] && [ -n "$(value BusinessID)" ] ||
    { echo "The configuration is not a complete server-based one"; exit 1; }
  part=$(sed -n 's:.*name="LicensablePartNumber" value="\([^"]*\)".*:\1:p' "$cfg")
  key=$(LC_ALL=C tr -dc 'A-Z0-9' < /dev/urandom | head -c 25 | sed 's/\(.....\)/\1-/g; s/-$//')
  id=$(LC_ALL=C tr -dc '0-9' < /dev/urandom | head -c 13)
  printf 'OA3 demo key %s\n' "$key" > "$bin" || exit 1
  printf '<?xml version="1.0" encoding="utf-8"?>\n<Key>\n  <ProductKey>%s</ProductKey>\n  <ProductKeyID>%s</ProductKeyID>\n  <ProductKeyPartNumber>%s</ProductKeyPartNumber>\n</Key>\n' \
    "$key" "$id" "$part" > "$xml" || exit 1
  echo "Assembled $bin"
  exit 0
fi
grep -q '<FileBased>' "$cfg" && [ -r "$xml" ] || { echo "The configuration is not file based, or the key report is missing"; exit 1; }
hash=$(uname -n | cksum | cut -d ' ' -f 1)
grep -q '<HardwareHash>' "$xml" || sed -i "s:</Key>:  <HardwareHash>$hash</HardwareHash>\n</Key>:" "$xml" || exit 1
[ -z "$trace" ] || printf '<Trace>\n  <Report>%s</Report>\n</Trace>\n' "$hash" > "$trace" || exit 1
echo "Reported $xml"
exit 0
)sh" },
    // Windows Script Host for the licensing script's key installation only; the key
    // goes to the machine's events.log.
    { "cscript", R"sh(# cscript C:\Windows\System32\SLMGR.vbs /ipk <key>
script=$(printf '%s' "$1" | tr '\\' '/' | sed 's:.*/::')
case "$script" in [Ss][Ll][Mm][Gg][Rr].[Vv][Bb][Ss]) ;; *) echo "Input Error: Can not find script file \"$1\"." >&2; exit 1 ;; esac
[ $# -eq 3 ] && [ "$2" = "/ipk" ] || { echo "Invalid combination of command parameters." >&2; exit 1; }
printf '%s' "$3" | grep -Eq '^[A-Za-z0-9]{5}(-[A-Za-z0-9]{5}){4}$' ||
  { echo "Error: 0xC004F050 The Software Licensing Service reported that the product key is invalid." >&2; exit 1; }
printf 'cscript SLMGR.vbs /ipk %s\n' "$3" >> "$(dirname "$0")/../events.log" || exit 1
echo "Installed product key $3 successfully."
exit 0
)sh" },
    // The start-up program's preparation of the restored system. No Windows program runs
    // on the demo machine, so there is nothing for taskkill to end.
    { "taskkill", R"sh(# taskkill [/F] /IM <image name>
image=
while [ $# -gt 0 ]; do
  case "$1" in
    /F|/f) ;;
    /IM|/im) [ $# -ge 2 ] || { echo "ERROR: Invalid syntax. Value expected for '/IM'." >&2; exit 1; }; shift; image=$1 ;;
    *) echo "ERROR: Invalid argument/option - '$1'." >&2; exit 1 ;;
  esac
  shift
done
[ -n "$image" ] || { echo "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified." >&2; exit 1; }
echo "ERROR: The process \"$image\" not found." >&2
exit 128
)sh" },
    // The Windows shell, started without arguments; its start goes to events.log.
    { "explorer", R"sh(# explorer
[ $# -eq 0 ] || { echo "explorer: only the shell itself is started here" >&2; exit 1; }
printf 'explorer shell started\n' >> "$(dirname "$0")/../events.log" || exit 1
exit 0
)sh" },
    // Enables the recovery environment from the image on R:, as reagentc does in audit
    // mode; the location's id is made up, as the demo has no partition to take it from.
    { "reagentc", R"sh(# reagentc /enable [/auditmode]
[ "$1" = "/enable" ] && { [ $# -eq 1 ] || { [ $# -eq 2 ] && [ "$2" = "/auditmode" ]; }; } ||
  { echo "REAGENTC.EXE: The parameter is incorrect." >&2; exit 87; }
root="$(dirname "$0")/.."
wim=$(find "$root/drives/R/Recovery/WindowsRE" -maxdepth 1 -iname winre.wim 2>/dev/null | head -n 1)
[ -n "$wim" ] || { echo "REAGENTC.EXE: Unable to locate a valid Windows RE image." >&2; exit 2; }
mkdir -p "$root/drives/C/Windows/System32/Recovery" || exit 1
printf '<?xml version="1.0" encoding="utf-8"?>\n<WindowsRE version="2.0"><WinreLocation path="\\Recovery\\WindowsRE" id="0" offset="0" guid="{%s}"/></WindowsRE>\n' \
  "$(cat /proc/sys/kernel/random/uuid)" > "$root/drives/C/Windows/System32/Recovery/ReAgent.xml" || exit 1
echo "REAGENTC.EXE: Operation Successful."
exit 0
)sh" },
    // The network and driver-capture tasks' three: netsh's Wi-Fi profile removal on
    // wlan.json, xcopy onto drive folders and network drives, and the Device Manager.
    { "netsh", R"sh(# netsh wlan delete profile name=<name|*> [i=<interface|*>]
root=$(cd "$(dirname "$0")/.." && pwd)
low=$(printf '%s ' "$@" | tr 'A-Z' 'a-z')
case "$low" in "wlan delete profile name="*) ;; *) echo "The following command was not found: $*."; exit 1 ;; esac
[ -r "$root/wlan.json" ] || { echo "The Wireless AutoConfig Service (wlansvc) is not running."; exit 1; }
command -v python3 >/dev/null 2>&1 || { echo "The Wireless AutoConfig Service (wlansvc) is not running."; exit 1; }
exec python3 - "$root/wlan.json" "$@" <<'PYTHON'
import json, os, sys
path, args = sys.argv[1], sys.argv[2:]
def value(key):
    for a in args[3:]:
        if a.lower().startswith(key + "="):
            return a[len(key) + 1:].strip('"')
    return None
name, interface = value("name"), value("i") or "*"
with open(path, encoding="utf-8") as f:
    state = json.load(f)
kept, gone = [], []
for p in state.get("profiles", []):
    match = name in ("*", p.get("name")) and interface in ("*", p.get("interface"))
    (gone if match else kept).append(p)
if not gone:
    print('Profile "%s" is not found on any interface.' % name)
    sys.exit(1)
state["profiles"] = kept
with open(path + ".tmp", "w", encoding="utf-8") as f:
    json.dump(state, f, indent=2)
os.replace(path + ".tmp", path)
for p in gone:
    print('Profile "%s" is deleted from interface "%s".' % (p.get("name"), p.get("interface")))
PYTHON
)sh" },
    { "xcopy", R"sh(# xcopy <source>[\*] <destination> [/c /h /i /s /e /r /k /y]
root=$(cd "$(dirname "$0")/.." && pwd)
# A Windows path's folder here: the drive's folder, or the one a network drive is on.
native() {
  letter=$(printf '%s' "$1" | cut -c1 | tr 'a-z' 'A-Z')
  case "$1" in ?:*) ;; *) return 1 ;; esac
  eval "base=\${WINAPI_DRIVE_$letter:-}"
  if [ -z "$base" ]; then base="$root/drives/$letter"; [ -d "$base" ] || return 1; fi
  rest=$(printf '%s' "$1" | cut -c3- | tr '\\' '/')
  printf '%s/%s' "$base" "${rest#/}"
}
src= dst= recurse=0 empty=0 hidden=0 overwrite=0 goon=0
for a in "$@"; do
  case "$a" in
    /*) flags=$(printf '%s' "${a#/}" | tr 'A-Z' 'a-z')
        while [ -n "$flags" ]; do
          f=$(printf '%s' "$flags" | cut -c1); flags=$(printf '%s' "$flags" | cut -c2-)
          case "$f" in s) recurse=1 ;; e) recurse=1; empty=1 ;; h) hidden=1 ;; y) overwrite=1 ;; c) goon=1 ;; i|r|k) ;;
            *) echo "Invalid switch - /$f"; exit 4 ;; esac
        done ;;
    *) if [ -z "$src" ]; then src=$a; elif [ -z "$dst" ]; then dst=$a; else echo "Invalid number of parameters"; exit 4; fi ;;
  esac
done
[ -n "$src" ] || { echo "Invalid number of parameters"; exit 4; }
from=$(native "$src") || { echo "Invalid drive specification"; echo "0 File(s) copied"; exit 4; }
pattern='*'
case "$from" in */\*) from=${from%/\*} ;; */) from=${from%/} ;; *) [ -d "$from" ] || { pattern=${from##*/}; from=${from%/*}; } ;; esac
[ -d "$from" ] || { echo "Invalid path"; echo "0 File(s) copied"; exit 4; }
to=$(native "${dst:-.}") || { echo "Invalid drive specification"; echo "0 File(s) copied"; exit 4; }
list=$(mktemp) || exit 4
trap 'rm -f "$list"' EXIT
if [ "$recurse" = 1 ]; then depth=; else depth="-maxdepth 1"; fi
(cd "$from" && find . $depth -mindepth 1 -name "$pattern" -type f) > "$list"
[ "$empty" = 1 ] && (cd "$from" && find . -mindepth 1 -type d) | while IFS= read -r d; do mkdir -p "$to/$d"; done
count=0 failed=0
while IFS= read -r f; do
  f=${f#./}
  [ "$hidden" = 1 ] || case "/$f" in */.*) continue ;; esac
  [ "$overwrite" = 1 ] || [ ! -e "$to/$f" ] || continue
  if mkdir -p "$to/$(dirname "$f")" && cp -pf "$from/$f" "$to/$f"; then
    printf '%s\\%s\n' "${src%\\*}" "$(printf '%s' "$f" | tr '/' '\\')"
    count=$((count + 1))
  else
    echo "File creation error - $f"; failed=1
    [ "$goon" = 1 ] || { echo "$count File(s) copied"; exit 5; }
  fi
done < "$list"
echo "$count File(s) copied"
[ "$count" -gt 0 ] || [ "$failed" = 1 ] || exit 1
exit 0
)sh" },
    { "mmc", R"sh(# mmc devmgmt.msc
case "$1" in [Dd][Ee][Vv][Mm][Gg][Mm][Tt].[Mm][Ss][Cc]) exit 0 ;; esac
echo "MMC cannot open the file $1." >&2
exit 1
)sh" },
};

// The scripts the start-up tasks hand to PowerShell ("-ExecutionPolicy Bypass -File
// <script>"), each known by its file name; the powershell tool runs the block of the
// script it is given and refuses any other.
struct DemoScript {
    const char* fileName;
    const char* body;
};

const DemoScript powerShellScripts[] = {
    // The recovery mount script looks for a recovery partition, which the demo machine's
    // disks do not carry, so it ends as the script does when it finds none.
    { "mount_recovery.ps1",
      R"sh(head -n 1 "$script" | grep -q '^\$p = Get-Partition | Where-Object ' &&
  tail -n 1 "$script" | grep -q "^Add-PartitionAccessPath -DiskNumber \$p.DiskNumber -PartitionNumber \$p.PartitionNumber -AccessPath 'R:\\\\'\$" ||
  { echo "mount_recovery.ps1 is not the recovery mount script" >&2; exit 1; }
exit 1
)sh" },
    // The network task's SMB, guest-logon and firewall settings: nothing of the
    // simulation depends on them.
    { "networkingFixups.ps1",
      R"sh(grep -qF 'Set-SmbClientConfiguration -RequireSecuritySignature $false -Force' "$script" || unknown
echo "Configuration completed."
exit 0
)sh" },
    // The driver capture: the list of the third-party drivers in the store, and each
    // one's folder exported as Export-WindowsDriver names them.
    { "driverCapture.ps1",
      R"sh(grep -qF 'Export-WindowsDriver -Online -destination "$env:SystemDrive\Drivers"' "$script" || unknown
sys=$(printf '%s' "${SystemDrive:-C:}" | cut -c1 | tr 'a-z' 'A-Z')
relax="$root/drives/$sys/Relax" drivers="$root/drives/$sys/Drivers" store="$root/drives/$sys/Windows/System32/DriverStore/FileRepository"
[ -d "$relax" ] || { echo "Out-File : Could not find a part of the path '$sys:\Relax\driver.log'." >&2; exit 1; }
[ -d "$drivers" ] || { echo "Export-WindowsDriver : The system cannot find the path specified." >&2; exit 1; }
: > "$relax/driver.log" || exit 1
n=0
for d in "$store"/*/; do
  [ -d "$d" ] || continue
  name=$(basename "$d")
  printf '\nDriver           : oem%s.inf\nOriginalFileName : %s:\\Windows\\System32\\DriverStore\\FileRepository\\%s\n' "$n" "$sys" "$name" >> "$relax/driver.log"
  cp -R "$d" "$drivers/$name" || exit 1
  n=$((n + 1))
done
echo "Exported $n driver(s) to $sys:\Drivers"
exit 0
)sh" },
};

QByteArray PowerShellTool()
{
    QByteArray text = R"sh(# powershell -ExecutionPolicy Bypass -File <script>
root=$(cd "$(dirname "$0")/.." && pwd)
unknown() { echo "The demo machine's PowerShell knows only the start-up tasks' scripts: $script" >&2; exit 1; }
[ $# -eq 4 ] && [ "$1" = "-ExecutionPolicy" ] && [ "$3" = "-File" ] || { echo "Usage: powershell -ExecutionPolicy Bypass -File <script>" >&2; exit 1; }
script=$(printf '%s' "$4" | tr '\\' '/')
[ -r "$script" ] || { echo "The argument '$4' to the -File parameter does not exist." >&2; exit 1; }
case "${script##*/}" in
)sh";
    for (const DemoScript& script : powerShellScripts)
        text += QByteArray("  ") + script.fileName + ")\n" + script.body + "  ;;\n";
    text += "  *) unknown ;;\nesac\n";
    return text;
}

} // namespace

void DemoTools::Install(const QString& toolsFolder)
{
    QDir().mkpath(toolsFolder);
    // The bcdedit script of earlier demo machines would hide the stand-in's own bcdedit.
    QFile retired(QDir(toolsFolder).filePath(QStringLiteral("bcdedit")));
    if (retired.open(QIODevice::ReadOnly) && retired.read(64).startsWith("#!/bin/sh\n# bcdedit /enum [all]\n")) {
        retired.close();
        retired.remove();
    }
    std::vector<std::pair<const char*, QByteArray>> tools;
    for (const DemoTool& tool : demoTools)
        tools.emplace_back(tool.name, QByteArray(tool.body));
    tools.emplace_back("powershell", PowerShellTool());
    for (const auto& [name, body] : tools) {
        const QString path = QDir(toolsFolder).filePath(QString::fromLatin1(name));
        const QByteArray content = QByteArray("#!/bin/sh\n") + body;
        QFile existing(path);
        // Ours only when it is the same text: an older or a changed tool is replaced.
        if (existing.open(QIODevice::ReadOnly) && existing.size() == content.size() && existing.readAll() == content)
            continue;
        existing.close();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        file.write(content);
        if (file.commit())
            QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
    }
}

} // namespace winapi
