#pragma once

#include <QString>
#include <QStringList>

namespace winapi::firmware {

// The bcdedit tool, on the stand-in's one store form (BcdStore): the machine's own store
// is its firmware/BCD, made on first use with the boot manager and the running Windows'
// loader ({current}); "/store <file>" as the first two arguments edits that hive instead.
// Commands: /export <file>, /import <file>, /create [{id}] /d <text> /application
// osloader | /device, /set [{id}] <element> <value...>, /timeout <s>, /default {id},
// /enum [all|active]. Identifiers: {bootmgr}, {globalsettings}, {current} (own store
// only), {default} and braced GUIDs. Each run is logged in events.log.
//
// Failures are injected by the machine's firmware/bcdedit-faults.json: a list of
// {"arguments": [...], "exitCode": n (1), "output": text}; the first entry whose
// arguments begin the run's ("*" stands for any one) answers instead of the command.
class BcdEdit {
public:
    static constexpr const char* FaultsFile = "bcdedit-faults.json";

    // 0, or 1 with bcdedit's error text in output.
    static int Run(const QStringList& arguments, QString& output);
    // The native path of the machine's own store, made when missing; empty when it
    // cannot be.
    static QString SystemStore();
};

} // namespace winapi::firmware
