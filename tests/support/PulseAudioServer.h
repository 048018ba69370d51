#pragma once

#include "support/SavedEnvironment.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A sound server of the test's own: pulseaudio in user mode with only a native socket in
// a temporary folder and the outputs and inputs the test asks for. Start() points this
// process and its children at it through PULSE_SERVER, so nothing reaches this
// computer's sound. Qt Multimedia connects once per process: start the server before
// the first audio device is listed.
class PulseAudioServer {
public:
    PulseAudioServer();
    ~PulseAudioServer();

    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // The module line of a null output, for Start() or LoadModule().
    static QString NullSink(const QString& name, const QString& description);
    // The module line of an input that records a steady 440 Hz tone.
    static QString SineSource(const QString& name);
    // The module line of an input that records silence. (Qt lists no output's monitor
    // as an input.)
    static QString NullSource(const QString& name);

    // Starts pulseaudio with these module lines and the given default input (none: the
    // server's own choice) and waits, with a deadline, until it answers. False with the
    // reason in Error() when it cannot run here.
    bool Start(const QStringList& modules = {}, const QString& defaultSource = {});
    void Stop();
    QString Error() const { return m_error; }

    // The value PULSE_SERVER holds while the server runs.
    QString Address() const;
    // The environment a program run against the server gets.
    QProcessEnvironment ClientEnvironment() const;

    // Runs pactl on the server; false when it fails. Its output goes to output.
    bool Pactl(const QStringList& arguments, QString* output = nullptr);
    // Loads a module line; its index, or -1.
    int LoadModule(const QString& line);
    bool UnloadModule(int index);

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    SavedEnvironment m_saved;
    QString m_error;
};
