#pragma once

#include "Integrations/CorvaneManagementConsole.h"

#include "support/StandInPortal.h"
#include "support/TrustedPortalTest.h"

#include <QByteArray>
#include <QString>

// The trusted stand-in portal with one account, and clients of it that sign in with that account.
class ConsoleClientTest : public TrustedPortalTest<> {
protected:
    static constexpr const char* User = "operator";
    static constexpr const char* Password = "Pa55:w0rd-Secret";

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartPortal(QString::fromLatin1(User), QString::fromLatin1(Password)));
    }

    CorvaneManagementConsole Client(const QString& url = {}) const
    {
        CorvaneManagementConsole client;
        client.SetUrl(url.isEmpty() ? portal->HttpsUrl() : url);
        client.SetCredentials(QString::fromLatin1(User), QString::fromLatin1(Password));
        return client;
    }

    static StandInPortal::Reply Answer(int status, const QByteArray& body = {})
    {
        StandInPortal::Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
};
