#pragma once

#include <QString>
#include <QStringList>

class TestMachine;

// A small stand-in for the Boot folder of the machine's Windows folder (C:\Windows\Boot):
// the EFI tree with a language folder, the DVD stores, fonts, resources and, when asked,
// the BIOS (PCAT) folders. Each file holds its own path below Boot, so a copy shows where
// it came from.
struct HostBootFolder {
    bool pcat = true;
    bool fonts = true;

    // Writes the folder into the machine; false when a file could not be written.
    bool Write(const TestMachine& machine) const;
};

// The files below a folder, relative with forward slashes, sorted.
QStringList FilesBelow(const QString& folder);
