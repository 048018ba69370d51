#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A software TPM for TPM tests: `swtpm socket` with its own state folder, serving on two
// free adjacent loopback ports (commands, then control). A TPM 2.0 by default, or a
// TPM 1.2. Stopped, and its state removed, with the object.
class SoftwareTpm {
public:
    explicit SoftwareTpm(bool tpm2 = true);
    ~SoftwareTpm();
    SoftwareTpm(const SoftwareTpm&) = delete;
    SoftwareTpm& operator=(const SoftwareTpm&) = delete;

    // Starts swtpm and waits (with a deadline) until it accepts connections; false with
    // the reason in Error() otherwise.
    bool Start();
    void Stop();
    QString Error() const { return m_error; }

    // The tpm2-tss TCTI configuration that reaches it, for the stand-in and tpm2-tools.
    QString Tcti() const;
    // Runs a tpm2-tools command against it; the exit code, output in *output.
    int Tool(const QString& tool, const QStringList& arguments, QString* output = nullptr) const;

private:
    bool m_tpm2;
    QTemporaryDir m_state;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
