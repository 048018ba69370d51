#include "builder/services/PortalCredentials.h"

#include "builder/ui/ModalDialog.h"

#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <set>

namespace {

const QString LicensePath = QStringLiteral("/rest-service/license/expirationdate/0");
const QString User = QStringLiteral("operator");
const QString Password = QStringLiteral("s3cret-pw");
const QString ReEnter = QStringLiteral("\nRe-enter credentials and try again.");

// The dialogs the test shows, read and answered from a timer inside their own loop, with
// the button and cursor as they were while each dialog was up.
class DialogWatch {
public:
    struct Dialog {
        QString title;
        QString text;
        ModalDialog::Icon icon = ModalDialog::None;
        bool buttonEnabled = false;
        bool waitCursor = false;
    };

    explicit DialogWatch(const QWidget* button)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<ModalDialog*>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            m_dialogs.push_back({ box->title(), box->text(), box->icon(), button && button->isEnabled(),
                                  QApplication::overrideCursor() != nullptr });
            for (QPushButton* answer : box->findChildren<QPushButton*>())
                if (answer->isVisible()) {
                    answer->click();
                    break;
                }
        });
        m_timer.start();
    }

    // The next dialog; an empty title when none came before the deadline.
    Dialog Next()
    {
        if (!WaitUntil([this] {
                return m_dialogs.size() > m_taken;
            }))
            return {};
        return m_dialogs[m_taken++];
    }
    size_t Count() const { return m_dialogs.size(); }

private:
    QTimer m_timer;
    std::vector<Dialog> m_dialogs;
    size_t m_taken = 0;
};

StandInPortal::Reply Answer(int status, const QByteArray& body, int delayMs = 0)
{
    StandInPortal::Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = "text/plain";
    reply.delayMs = delayMs;
    return reply;
}

class PortalCredentialsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override
    {
        QString error;
        portal = StandInPortal::StartTrusted(*certificates, machine.Path(QStringLiteral("trust")), error);
        ASSERT_TRUE(portal) << error.toStdString();
    }

    // The portal as the form holds it: host and port without a scheme.
    QString Bare() const { return portal->HttpsUrl().mid(8); }

    DialogWatch::Dialog Validate(const QString& address, const QString& user = User, const QString& password = Password,
                                 bool validate = true)
    {
        validateMcCredentials(&page, address, user, password, validate, &button);
        return watch.Next();
    }

    // The one request the test sent, as the portal received it.
    void ExpectRequest(const QString& path, const QString& user = User, const QString& password = Password)
    {
        const QList<StandInPortal::Request> requests = portal->Requests();
        ASSERT_EQ(requests.size(), 1);
        const StandInPortal::Request& request = requests[0];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, path);
        EXPECT_TRUE(request.tls);
        EXPECT_EQ(request.Header("User-agent"), "Stavenholt");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        EXPECT_EQ(request.Header("Authorization"), "Basic " + (user + ':' + password).toUtf8().toBase64());
        // Beside the three, only what HTTP itself needs.
        const std::set<QByteArray> transport { "host",       "connection",   "accept-encoding", "accept-language",
                                               "user-agent", "content-type", "authorization" };
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            EXPECT_TRUE(transport.count(it.key())) << it.key().toStdString();
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_EQ(request.Header("Content-Length").toInt(), 0);
        portal->ClearRequests();
    }

    inline static TestCertificates* certificates = nullptr;
    TestMachine machine;
    std::unique_ptr<StandInPortal> portal;
    QWidget page;
    QPushButton button { &page };
    DialogWatch watch { &button };
};

TEST_F(PortalCredentialsTest, PortalAnswersBecomeTheDialog)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString text;
        ModalDialog::Icon icon;
        QString logged; // the failure line, when one is written
    };
    const QString noAccess = QStringLiteral("MC_NO_ACCESS_FOR_THIS_PRODUCT");
    const Case cases[] = {
        { "accepted", 200, "2027-01-01", "Success!", ModalDialog::Success, {} },
        { "known, not for this product",
          400,
          "\r\n  MC_NO_ACCESS_FOR_THIS_PRODUCT \n",
          "Success!",
          ModalDialog::Success,
          {} },
        { "other refusal", 400, "MC_LICENSE_EXPIRED", "Failure! Response code 400" + ReEnter, ModalDialog::Failure,
          "Validate MC Credentials failure: (400) - MC_LICENSE_EXPIRED" },
        { "product name in a longer text", 400, "MC_NO_ACCESS_FOR_THIS_PRODUCT, sorry",
          "Failure! Response code 400" + ReEnter, ModalDialog::Failure,
          "Validate MC Credentials failure: (400) - MC_NO_ACCESS_FOR_THIS_PRODUCT, sorry" },
        { "unknown account", 401, "  {\"error\":\"unauthorized\"}\n", "Failure! Response code 401" + ReEnter,
          ModalDialog::Failure, "Validate MC Credentials failure: (401) - {\"error\":\"unauthorized\"}" },
        { "refused without a word", 403, "", "Failure! Response code 403" + ReEnter, ModalDialog::Failure, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        portal->Queue(LicensePath, Answer(c.status, c.body));
        const DialogWatch::Dialog dialog = Validate(Bare());
        EXPECT_EQ(dialog.title, "Validation Result");
        EXPECT_EQ(dialog.text, c.text);
        EXPECT_EQ(dialog.icon, c.icon);
        ASSERT_NO_FATAL_FAILURE(ExpectRequest(LicensePath));
        EXPECT_EQ(log.Count(QStringLiteral("Validate MC Credentials failure")), c.logged.isEmpty() ? 0 : 1);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Messages().join('\n').toStdString();
        }
        // The account never reaches the log, in clear or encoded.
        for (const QString& secret : { Password, QString::fromLatin1(Password.toUtf8().toBase64()),
                                       QString::fromLatin1((User + ':' + Password).toUtf8().toBase64()) })
            EXPECT_FALSE(log.Contains(secret));
    }
}

TEST_F(PortalCredentialsTest, AddressForms)
{
    struct Case {
        QString address;
        QString url;
    };
    const Case cases[] = {
        { "portal.example", "https://portal.example" + LicensePath },
        { "portal.example:8443", "https://portal.example:8443" + LicensePath },
        { "https://portal.example", "https://portal.example" + LicensePath },
        { "http://portal.example:8080", "https://portal.example:8080" + LicensePath },
        { "https://portal.example/", "https://portal.example/" + LicensePath },
        { "https://portal.example/cmc", "https://portal.example/cmc" + LicensePath },
    };
    for (const Case& c : cases)
        EXPECT_EQ(credentialTestUrl(c.address).toString(), c.url) << c.address.toStdString();
    // The scheme test is exact: a capitalised one is taken as part of a bare address.
    const QUrl capital = credentialTestUrl("HTTP://portal.example");
    EXPECT_EQ(capital.scheme(), "https");
    EXPECT_EQ(capital, QUrl("https://HTTP://portal.example" + LicensePath, QUrl::TolerantMode));

    // Against the portal: each form arrives over TLS. Qt's HTTP stack sends the double
    // slash of a trailing one as a single slash.
    const Case sent[] = {
        { Bare(), LicensePath },
        { portal->HttpUrl(), LicensePath },
        { portal->HttpsUrl() + '/', LicensePath },
    };
    for (const Case& c : sent) {
        SCOPED_TRACE(c.address.toStdString());
        portal->Queue(c.url, Answer(200, {}));
        EXPECT_EQ(Validate(c.address).text, "Success!");
        ASSERT_NO_FATAL_FAILURE(ExpectRequest(c.url));
    }
}

TEST_F(PortalCredentialsTest, CertificateValidationCanBeTurnedOffForOneTest)
{
    portal->SetTls(StandInPortal::Tls::SelfSigned);
    portal->SetFixed(LicensePath, Answer(200, {}));
    struct Case {
        bool validate;
        QString text;
    };
    // Turning it off for one test leaves the next one checking again.
    for (const Case& c :
         { Case { true, "Failure!" + ReEnter }, Case { false, "Success!" }, Case { true, "Failure!" + ReEnter } }) {
        SCOPED_TRACE(c.validate);
        const DialogWatch::Dialog dialog = Validate(portal->HttpsUrl(), User, Password, c.validate);
        EXPECT_EQ(dialog.title, "Validation Result");
        EXPECT_EQ(dialog.text, c.text);
        if (c.validate) {
            EXPECT_TRUE(portal->Requests().isEmpty());
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectRequest(LicensePath));
        }
    }
}

TEST_F(PortalCredentialsTest, MissingFieldSendsNothing)
{
    struct Case {
        QString address;
        QString user;
        QString password;
    };
    for (const Case& c : { Case { "", User, Password }, Case { Bare(), "", Password }, Case { Bare(), User, "" } }) {
        SCOPED_TRACE((c.address + '|' + c.user + '|' + c.password).toStdString());
        const DialogWatch::Dialog dialog = Validate(c.address, c.user, c.password);
        EXPECT_EQ(dialog.title, "Failure!");
        EXPECT_EQ(dialog.text, "Missing one or more required field.");
        EXPECT_EQ(dialog.icon, ModalDialog::Failure);
        EXPECT_TRUE(button.isEnabled());
        EXPECT_FALSE(dialog.waitCursor);
    }
    EXPECT_TRUE(portal->Requests().isEmpty());
}

TEST_F(PortalCredentialsTest, AccountIsSentAsTyped)
{
    const QString user = QStringLiteral("op%20er");
    const QString password = QStringLiteral("pa%41ss:wörd");
    portal->Queue(LicensePath, Answer(200, {}));
    EXPECT_EQ(Validate(Bare(), user, password).text, "Success!");
    ASSERT_NO_FATAL_FAILURE(ExpectRequest(LicensePath, user, password));
}

TEST_F(PortalCredentialsTest, ButtonAndCursorWhileTheTestRuns)
{
    portal->Queue(LicensePath, Answer(401, "", 300));
    validateMcCredentials(&page, Bare(), User, Password, true, &button);
    EXPECT_FALSE(button.isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    const DialogWatch::Dialog dialog = watch.Next();
    EXPECT_EQ(dialog.text, "Failure! Response code 401" + ReEnter);
    EXPECT_TRUE(dialog.buttonEnabled);
    EXPECT_FALSE(dialog.waitCursor);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A page closed before the answer still gives the cursor back.
    portal->Queue(LicensePath, Answer(200, "", 300));
    auto closing = std::make_unique<QWidget>();
    validateMcCredentials(closing.get(), Bare(), User, Password, true, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return !portal->Requests().isEmpty();
    }));
    closing.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The portal as a hostile peer runs it: the account goes nowhere else, and neither a huge,
// a dripping nor a silent answer keeps the test, its memory or the button.
TEST_F(PortalCredentialsTest, RedirectAwayFromThePortalIsNotFollowed)
{
    auto other = std::make_unique<StandInPortal>(certificates->Path({}));
    ASSERT_TRUE(other->Start(0, QStringLiteral("127.0.0.2")));
    auto samePort = std::make_unique<StandInPortal>(certificates->Path({}));
    ASSERT_TRUE(samePort->Start(0, QStringLiteral("127.0.0.1")));
    struct Row {
        const char* name;
        int status;
        StandInPortal* target;
    };
    for (const Row& row :
         { Row { "302 to another host", 302, other.get() }, Row { "307 to another host", 307, other.get() },
           Row { "302 to another port", 302, samePort.get() } }) {
        SCOPED_TRACE(row.name);
        StandInPortal::Reply redirect = Answer(row.status, {});
        redirect.location = (row.target->HttpsUrl() + LicensePath).toUtf8();
        row.target->SetFixed(LicensePath, Answer(200, {}));
        portal->Queue(LicensePath, redirect);
        LogCapture log;
        const DialogWatch::Dialog dialog = Validate(Bare());
        EXPECT_EQ(dialog.text, "Failure!" + ReEnter);
        EXPECT_TRUE(row.target->Requests().isEmpty());
        EXPECT_TRUE(log.Contains(QString::fromUtf8(redirect.location))) << log.Messages().join('\n').toStdString();
        EXPECT_TRUE(button.isEnabled());
        portal->ClearRequests();
    }
    // Within the portal the redirect is followed, with the account.
    StandInPortal::Reply redirect = Answer(302, {});
    const QString moved = QStringLiteral("/moved") + LicensePath;
    redirect.location = (portal->HttpsUrl() + moved).toUtf8();
    portal->Queue(LicensePath, redirect);
    portal->Queue(moved, Answer(200, {}));
    EXPECT_EQ(Validate(Bare()).text, "Success!");
    ASSERT_EQ(portal->RequestsTo(moved).size(), 1);
    EXPECT_EQ(portal->RequestsTo(moved)[0].Header("Authorization"),
              "Basic " + (User + ':' + Password).toUtf8().toBase64());
}

TEST_F(PortalCredentialsTest, HugeAnswerIsRefusedWithoutBeingHeld)
{
    constexpr qint64 MiB = 1024 * 1024;
    StandInPortal::Reply huge = Answer(200, {});
    huge.generatedBytes = 512 * MiB;
    portal->SetFixed(LicensePath, huge);
    LogCapture log;
    const PeakMemory peak;
    const DialogWatch::Dialog dialog = Validate(Bare());
    std::cout << "peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB"
              << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
    EXPECT_EQ(dialog.text, "Failure!" + ReEnter);
    EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 160);
    // Refused by the bounded request: by the body's bound (4 MiB) or by the one on the whole
    // reply with its headers and TLS records (a share more), whichever the reads meet first.
    EXPECT_TRUE(log.Contains(QStringLiteral("refused: larger than 4194304 bytes"))
                || log.Contains(QStringLiteral("refused: larger than 4521984 bytes with its status line and headers")))
        << log.Messages().join('\n').toStdString();
    // Announced as too large, it is refused before it is read.
    portal->SetFixed(LicensePath, Answer(200, QByteArray(4 * MiB + 1, ' ')));
    EXPECT_EQ(Validate(Bare()).text, "Failure!" + ReEnter);
}

TEST_F(PortalCredentialsTest, DrippingOrSilentPortalEndsTheTestAndFreesTheButton)
{
    CredentialTestLimits limits;
    limits.transferTimeout = std::chrono::milliseconds(1500);
    limits.deadline = std::chrono::milliseconds(3000);
    StandInPortal::Reply drip = Answer(200, "2027-01-01 and more, one byte at a time");
    drip.dripMs = 300;
    StandInPortal::Reply silent = Answer(200, {}, 600000);
    struct Row {
        const char* name;
        StandInPortal::Reply reply;
    };
    for (const Row& row : { Row { "dripping", drip }, Row { "silent", silent } }) {
        SCOPED_TRACE(row.name);
        portal->SetFixed(LicensePath, row.reply);
        LogCapture log;
        validateMcCredentials(&page, Bare(), User, Password, true, &button, {}, limits);
        EXPECT_FALSE(button.isEnabled());
        const DialogWatch::Dialog dialog = watch.Next();
        EXPECT_EQ(dialog.title, "Validation Result");
        EXPECT_EQ(dialog.text, "Failure!" + ReEnter);
        EXPECT_TRUE(dialog.buttonEnabled);
        EXPECT_FALSE(dialog.waitCursor);
        if (row.reply.dripMs > 0) {
            EXPECT_TRUE(log.Contains(QStringLiteral("not complete after 3000 ms")));
        }
    }
}

} // namespace
