#pragma once

// The golden documents of the session messages and how a document is compared with one.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace IntegrationsTestSupport {

inline const QString goldenFolder = QStringLiteral(QM_SOURCE_DIR "/tests/Integrations/golden");
inline const QString console = QStringLiteral("https://console.example:8443");

// The sender's address and identifier belong to the machine the test runs on.
inline QString WithoutSender(QString text)
{
    // The sender's address comes first in every document.
    static const QRegularExpression address(QStringLiteral("<address>[^<]*</address>"));
    const QRegularExpressionMatch first = address.match(text);
    if (first.hasMatch())
        text.replace(first.capturedStart(), first.capturedLength(), QStringLiteral("<address>@SENDER@</address>"));
    static const QRegularExpression identifier(QStringLiteral("<identifier>[^<]*</identifier>"));
    text.replace(identifier, QStringLiteral("<identifier>@IDENTIFIER@</identifier>"));
    return text;
}

// The normalised document must equal its golden file byte for byte; a differing one is
// written beside the build's test binary to look at.
inline void ExpectGolden(const QString& name, const QString& document, QString (*normalised)(QString) = WithoutSender)
{
    const QString actual = normalised(document);
    QFile golden(goldenFolder + QLatin1Char('/') + name + QStringLiteral(".xml"));
    const QString expected = golden.open(QIODevice::ReadOnly) ? QString::fromUtf8(golden.readAll()) : QString();
    if (actual != expected) {
        QFile out(QDir::current().filePath(name + QStringLiteral(".actual.xml")));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(actual.toUtf8());
    }
    EXPECT_EQ(actual.toStdString(), expected.toStdString()) << name.toStdString();
}

} // namespace IntegrationsTestSupport
