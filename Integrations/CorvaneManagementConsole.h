#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>

// The management console's client: a value holding the base address, the credentials
// and the certificate check. Talking to the console is not part of this build: every
// request fails as an unreachable console does.
class CorvaneManagementConsole {
public:
    virtual ~CorvaneManagementConsole() = default;

    // The secure scheme is added unless the address names one.
    virtual void SetUrl(const QString& url);
    virtual void SetCredentials(const QString& user, const QString& password);
    virtual void SetValidateRemoteCertificate(bool validate) { validateRemoteCertificate_ = validate; }

    QString GetUrl() const { return url_; }
    QString GetUser() const { return user_; }
    bool GetValidateRemoteCertificate() const { return validateRemoteCertificate_; }

    // The console's current date and time; invalid on any failure.
    virtual QDateTime GetTime();

    // A workflow by name (empty: the portal's default) or by identifier: its JSON text
    // and, by name, its identifier. False on any failure.
    bool FetchWorkflow(const QString& name, std::string& workflow, int& id);
    bool FetchWorkflowById(std::uint32_t id, std::string& workflow);

    // The console's product number for an operation type; all bits set for a type it
    // has none for.
    static std::uint64_t ProductIdForOperationType(std::int32_t operationType);

private:
    QString url_;
    QString user_;
    QString password_;
    bool validateRemoteCertificate_ = true;
};
