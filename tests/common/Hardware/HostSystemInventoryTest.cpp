/*
 * Checks the processor inventory against the real /proc/cpuinfo: one record per physical package,
 * with the cleaned model name and thread counts that add up to the listed processors.
 */
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using Common::Hardware::HardwareInfoImpl;

// The processors of this computer as /proc/cpuinfo lists them.
TEST(HostSystemInventoryTest, ProcessorsAgreeWithProcCpuinfo)
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString model;
    QSet<QString> packages;
    int threads = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (key == QLatin1String("processor"))
            ++threads;
        else if (key == QLatin1String("model name") && model.isEmpty())
            model = value;
        else if (key == QLatin1String("physical id"))
            packages.insert(value);
    }
    // Only the marks go, not the blanks around them: "i7-8650U CPU @ 1.90GHz" keeps three spaces
    // before "1.90GHz".
    for (const char* mark : { "CPU", "@", "(TM)", "(R)" })
        model.remove(QLatin1String(mark));
    model = model.trimmed();

    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    const auto processors = impl.GatherProcessors();
    // Without any "physical id" line the set is empty, and one processor is still expected.
    ASSERT_EQ(processors.size(), static_cast<std::size_t>(std::max<qsizetype>(packages.size(), 1)));
    std::uint64_t counted = 0;
    for (const auto& processor : processors) {
        EXPECT_EQ(processor.Model, model.toStdString());
        EXPECT_GT(processor.Cores, 0u);
        counted += processor.Threads;
    }
    // Threads are compared as a sum, since cpuinfo was counted over all packages together.
    EXPECT_EQ(counted, static_cast<std::uint64_t>(threads));
}
