#pragma once

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <memory>

// A test fixture with the stand-in portal over TLS, its authority trusted by the test's
// machine. The certificates are made once for a suite (the openssl runs are slow); the
// portal is started by the test's SetUp, through ASSERT_NO_FATAL_FAILURE(StartPortal(...)).
// Base is the fixture it extends (a suite of its own may share the set-up of another).
template <class Base = ::testing::Test>
class TrustedPortalTest : public Base {
protected:
    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        certificates = new TestCertificates;
    }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
        Base::TearDownTestSuite();
    }

    // Starts the portal with one account (none when user is empty).
    void StartPortal(const QString& user = {}, const QString& password = {})
    {
        QString error;
        portal = StandInPortal::StartTrusted(*certificates, machine.Path(QStringLiteral("trust")), error);
        ASSERT_TRUE(portal) << error.toStdString();
        if (!user.isEmpty())
            portal->AddAccount(user, password);
    }

    // The portal and its account as the process-wide console settings, which those
    // reading them (the workflow engine's items) take; TearDown removes them again.
    void UseAsConsole(const std::string& user, const std::string& password)
    {
        Options::Global().SetString(Common::OptionNames::CorvaneUrl, portal->HttpsUrl().toStdString());
        Options::Global().SetString(Common::OptionNames::CorvaneUsername, user);
        Options::Global().SetString(Common::OptionNames::CorvanePassword, password);
        console = true;
    }

    void TearDown() override
    {
        if (console) {
            for (const char* name : { Common::OptionNames::CorvaneUrl, Common::OptionNames::CorvaneUsername,
                                      Common::OptionNames::CorvanePassword })
                Options::Global().Remove(name);
        }
        Base::TearDown();
    }

    inline static TestCertificates* certificates = nullptr;
    TestMachine machine;
    std::unique_ptr<StandInPortal> portal;

private:
    bool console = false;
};
