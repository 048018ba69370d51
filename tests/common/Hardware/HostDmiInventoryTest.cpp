/*
 * Reads this computer's system and firmware records twice, once through the gathering code and
 * once through dmidecode, and expects the same values. The dmidecode text is first turned into
 * nested maps, from which the test picks its sections by title. Differences in notation are
 * levelled before each comparison.
 */
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using Common::Hardware::HardwareInfoImpl;

namespace {

// dmidecode's records as section title -> key -> value (the first record of a title).
QMap<QString, QMap<QString, QString>> Dmidecode(bool* ok)
{
    QProcess process;
    process.start(QStringLiteral("dmidecode"), { QStringLiteral("-t"), QStringLiteral("0,1,3,4") });
    *ok = process.waitForFinished(30000) && process.exitCode() == 0;
    QMap<QString, QMap<QString, QString>> sections;
    QString title;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('\t')) && !line.startsWith(QLatin1String("Handle"))
            && !line.startsWith(QLatin1Char('#'))) {
            // A title seen before sets an empty title, which makes the loop pass over that
            // record's keys, so a second record cannot overwrite the first.
            title = sections.contains(line.trimmed()) ? QString() : line.trimmed();
            // Creates the section even if no key follows, so that contains() finds it.
            if (!title.isEmpty())
                sections[title];
            continue;
        }
        // Keys are indented by one tab; lines with two are items of a list and are dropped.
        // Splitting at the first colon keeps later colons in the value.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (!title.isEmpty() && line.startsWith(QLatin1Char('\t')) && !line.startsWith(QLatin1String("\t\t"))
            && colon > 0)
            sections[title][line.left(colon).trimmed()] = line.mid(colon + 1).trimmed();
    }
    return sections;
}

std::string Specified(const QString& value)
{
    // dmidecode prints this text where the table names no string, for which the gathered record is
    // expected to be empty.
    return value == QLatin1String("Not Specified") ? std::string() : value.toStdString();
}

} // namespace

// The computer and firmware records of this computer against dmidecode's reading of
// the same SMBIOS table. A computer without one (a container) has nothing to compare.
TEST(HostDmiInventoryTest, ComputerAndBiosAgreeWithDmidecode)
{
    bool ok = false;
    const auto sections = Dmidecode(&ok);
    if (!ok || !sections.contains(QStringLiteral("System Information")))
        GTEST_SKIP() << "this computer offers no SMBIOS table to dmidecode";
    const auto system = sections.value(QStringLiteral("System Information"));
    const auto bios = sections.value(QStringLiteral("BIOS Information"));

    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    const auto computer = impl.GatherComputer();
    // The case of the hex digits is levelled to upper case, in which the record holds them.
    EXPECT_EQ(computer.UUID, system.value(QStringLiteral("UUID")).toUpper().toStdString());
    EXPECT_EQ(computer.Manufacturer, Specified(system.value(QStringLiteral("Manufacturer"))));
    EXPECT_EQ(computer.Model, Specified(system.value(QStringLiteral("Product Name"))));
    const auto firmware = impl.GatherBios();
    EXPECT_EQ(firmware.Manufacturer, Specified(bios.value(QStringLiteral("Vendor"))));
    EXPECT_EQ(firmware.Version, Specified(bios.value(QStringLiteral("Version"))));
    // dmidecode writes MM/DD/YYYY, the record MM-DD-YYYY.
    EXPECT_EQ(firmware.Date,
              bios.value(QStringLiteral("Release Date")).replace(QLatin1Char('/'), QLatin1Char('-')).toStdString());
}
