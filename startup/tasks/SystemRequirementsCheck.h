#pragma once

#include "startup/tasks/IAction.h"

#include <QString>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/Types.h"
#endif

struct WindowsInfo;

// "Validating": a Windows 11 key is installed only on a machine with TPM 2.0 and Secure
// Boot. For a Windows 11 installation that lacks either the task asks the operator
// through the window's requirements dialog and waits for the answer, which ends the run
// (live) or may let it go on (dry run).
class SystemRequirementsCheck : public IAction {
    Q_OBJECT

public:
    // windows is the application object's record and outlives the task.
    explicit SystemRequirementsCheck(const WindowsInfo* windows, QObject* parent = nullptr);

public slots:
    void start() override;
    // The window calls these on its own thread with the operator's answer.
    void onDialogAccepted();
    void onDialogRejected();

signals:
    void systemRequirementsDialog(const QString& windowsVersion, const QStringList& missingFeatures,
                                  bool allowContinue);

private:
    // "10", "11" or "Unknown".
    QString readWindowsBuild() const;
    bool detectTpm20() const;
    bool detectSecureBoot() const;
    static bool enablePrivilege(HANDLE token, const wchar_t* privilege, bool enable);
    QStringList missingFeatures() const;

    const WindowsInfo* m_windowsInfo;
    bool m_tpmPresent = false;
    bool m_secureBootEnabled = false;
};
