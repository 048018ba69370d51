#include "winapi/machine/DemoTools.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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
    { "bcdedit", R"sh(# bcdedit /enum [all]
[ "$1" = "/enum" ] || { echo "The parameter is incorrect." >&2; exit 1; }
echo "Firmware Boot Manager"
echo "---------------------"
if [ -d /sys/firmware/efi ]; then echo "firmware                UEFI"; else echo "firmware                BIOS"; fi
echo
echo "Current boot entry"
echo "------------------"
echo "kernel                  $(uname -r)"
exit 0
)sh" },
};

} // namespace

void DemoTools::Install(const QString& toolsFolder)
{
    QDir().mkpath(toolsFolder);
    for (const DemoTool& tool : demoTools) {
        const QString path = QDir(toolsFolder).filePath(QString::fromLatin1(tool.name));
        const QByteArray content = QByteArray("#!/bin/sh\n") + tool.body;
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
