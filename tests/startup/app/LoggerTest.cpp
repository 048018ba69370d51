#include "startup/app/Logger.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(LoggerTest, OnlyWarningsAndWorseWithALocationCarryIt)
{
    const QMessageLogContext located("App.cpp", 42, "f", "default");
    const QMessageLogContext unlocated;
    struct Case {
        QtMsgType type;
        const QMessageLogContext* context;
        const char* level;
        bool suffix;
    };
    const Case cases[] = {
        { QtDebugMsg, &located, "DEBUG", false },       { QtInfoMsg, &located, "INFO", false },
        { QtWarningMsg, &located, "WARNING", true },    { QtCriticalMsg, &located, "CRITICAL", true },
        { QtWarningMsg, &unlocated, "WARNING", false },
    };
    for (const Case& c : cases) {
        const QString line = Logger::formatMessage(c.type, *c.context, QStringLiteral("text"));
        SCOPED_TRACE(line.toStdString());
        const QRegularExpression format(
            QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] \\[%1\\] text%2$")
                .arg(QLatin1String(c.level), c.suffix ? QStringLiteral(" \\(App\\.cpp:42\\)") : QString()));
        EXPECT_TRUE(format.match(line).hasMatch());
    }
}
