#include "builder/services/FontMetadata.h"

#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString lato = QStringLiteral("/usr/share/fonts/truetype/lato/Lato-Regular.ttf");

QString FontToolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " is missing";
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(FontMetadata, FullNameAsFontconfigReadsIt)
{
    TestMachine machine;
    QFile font(lato);
    ASSERT_TRUE(font.open(QIODevice::ReadOnly)) << "fonts-lato is missing";
    ASSERT_TRUE(machine.WriteFile("drives/C/fonts/Lato-Regular.ttf", font.readAll()));
    const QString expected = FontToolOutput("fc-scan", { "--format", "%{fullname}", lato });
    EXPECT_EQ(expected, "Lato Regular");
    EXPECT_EQ(readFontMetadata("C:\\fonts\\Lato-Regular.ttf"), expected);
    EXPECT_EQ(readFontMetadata("C:/fonts/Lato-Regular.ttf"), expected);
}

TEST(FontMetadata, ACopyNamedInGermanOnlyGivesItsGermanName)
{
    TestMachine machine;
    const QString names = machine.Path("name.ttx");
    FontToolOutput("ttx", { "-q", "-t", "name", "-o", names, lato });
    QFile table(names);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(table.readAll());
    table.close();
    // Only the Windows records stay, all of them German.
    xml.remove(QRegularExpression("<namerecord [^>]*platformID=\"1\"[^>]*>.*?</namerecord>",
                                  QRegularExpression::DotMatchesEverythingOption));
    xml.replace("langID=\"0x409\"", "langID=\"0x407\"");
    xml.replace(QRegularExpression("(<namerecord nameID=\"4\"[^>]*>\\s*)Lato Regular"), "\\1Lato Standard");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
    table.write(xml.toUtf8());
    table.close();
    ASSERT_TRUE(QFile::exists(machine.Path("drives/C")) || QDir().mkpath(machine.Path("drives/C")));
    FontToolOutput("ttx", { "-q", "-m", lato, "-o", machine.Path("drives/C/Lato-German.ttf"), names });
    EXPECT_EQ(FontToolOutput("fc-scan", { "--format", "%{fullname}", machine.Path("drives/C/Lato-German.ttf") }),
              "Lato Standard");
    EXPECT_EQ(readFontMetadata("C:\\Lato-German.ttf"), "Lato Standard");
}

TEST(FontMetadata, NoFontGivesNoName)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("drives/C/readme.ttf", "This is a text file.\n"));
    struct Case {
        const char* path;
        const char* logged;
    };
    for (const Case& c : { Case { "C:\\readme.ttf", "Font file is not a supported font type" },
                           Case { "C:\\missing.ttf", "Failed to open font file" } }) {
        LogCapture log;
        EXPECT_TRUE(readFontMetadata(c.path).isEmpty()) << c.path;
        EXPECT_TRUE(log.Contains(c.logged)) << c.path;
    }
}
