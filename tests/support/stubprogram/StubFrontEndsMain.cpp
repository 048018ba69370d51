// The quillmere start-up with stub front ends: each starts the Controller, waits until it is
// ready, says so and ends with its own code, so a test sees the code after Shutdown.
#include "eraser/Controller.h"
#include "eraser/Program/FrontEndRegistry.h"
#include "eraser/Program/ProgramStart.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <iostream>

namespace {

int RunStub(Controller& controller, const char* name, int code)
{
    controller.Initialize();
    QDeadlineTimer deadline(30000);
    while (!controller.IsReady() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    std::cout << name << " stub front end ran, ready " << (controller.IsReady() ? "yes" : "no") << std::endl;
    return code;
}

} // namespace

// QM_STUB_WITHOUT=graphical or text-mode leaves that front end out, as a build without it.
int main(int argc, char** argv)
{
    const QByteArray without = qgetenv("QM_STUB_WITHOUT");
    FrontEndRegistry frontEnds;
    if (without != "text-mode")
        frontEnds.Add(FrontEndRegistry::Kind::TextMode,
                      { {}, {}, [](Controller& controller, const FrontEndRegistry::TellCaller&) {
                           return RunStub(controller, "text-mode", 7);
                       } });
    if (without != "graphical")
        frontEnds.Add(FrontEndRegistry::Kind::Graphical,
                      { {}, {}, [](Controller& controller, const FrontEndRegistry::TellCaller&) {
                           return RunStub(controller, "graphical", 8);
                       } });
    return ProgramStart::Run(argc, argv, frontEnds);
}
