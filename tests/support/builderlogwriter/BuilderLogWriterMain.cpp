// Logs through the builder's message handler, so a test can put the program where it
// wants the debug.log that lies beside it.
//   builder_log_writer <message>...             one message per argument, in order
//   builder_log_writer threads <count> <lines>  count threads logging lines messages each
#include "builder/DebugLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(debugMessageHandler);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("threads")) {
        const int count = arguments.at(1).toInt();
        const int lines = arguments.at(2).toInt();
        // Long lines, so that a write torn apart by another thread would show.
        const QString padding(400, QLatin1Char('x'));
        std::vector<std::thread> threads;
        for (int t = 0; t < count; ++t) {
            threads.emplace_back([=] {
                for (int l = 0; l < lines; ++l)
                    qDebug().noquote() << QStringLiteral("thread %1 line %2 %3").arg(t).arg(l).arg(padding);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        return 0;
    }
    for (const QString& message : arguments)
        qDebug().noquote() << message;
    return 0;
}
