#pragma once

#include <QString>
#include <QtGlobal>

// Where a build takes its Windows PE image from.
enum class SourceType : qint32 {
    None = 0,
    Adk = 1,
    WimFile = 2,
    RecoveryEnvironment = 3,
};

// "adk", "winpe" or "pe" give Adk, "wim" WimFile, "winre" or "re" RecoveryEnvironment,
// in any case; anything else None.
SourceType parseSourceType(const QString& text);
