#include "Workflow/ServerMessage.h"

#include "Workflow/MainWorkflow.h"
#include "common/Utils/JsonReader.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/StandInPortal.h"
#include "support/TestMachine.h"
#include "support/TrustedPortalTest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using Workflows::MainWorkflow;
using Workflows::ServerMessage;

namespace {

rapidjson::Document Parsed(const std::string& text)
{
    rapidjson::Document document;
    EXPECT_TRUE(Common::Utils::JsonReader::Parse(text, document)) << text;
    return document;
}

// One item object with the server keys; url and method default to the echo.
std::string Item(const std::string& server, const std::string& outer = {})
{
    return R"({"item_id":1,"itemType":"Server Message","itemAtOk":-1,"itemAtFail":-1)" + outer
        + R"(,"toServerPayload":{)" + server + "}}";
}

// The portal is the server the items talk to: it echoes what they send.
class ServerMessageTest : public TrustedPortalTest<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartPortal());
        workflow = std::make_unique<MainWorkflow>(&host);
    }

    std::unique_ptr<ServerMessage> Make(const std::string& text)
    {
        const rapidjson::Document document = Parsed(text);
        return std::make_unique<ServerMessage>(document, workflow.get());
    }

    std::string Url(const char* path) const { return (portal->HttpsUrl() + QLatin1String(path)).toStdString(); }

    // The echo's answer to the last request, as python3's json reads the body.
    QJsonObject LastEcho() const
    {
        const StandInPortal::Request request = portal->Requests().back();
        QProcess python;
        python.start(QStringLiteral("python3"),
                     { QStringLiteral("-c"),
                       QStringLiteral("import sys, json\n"
                                      "print(json.dumps(json.loads(sys.stdin.read())))") });
        python.write(request.body);
        python.closeWriteChannel();
        python.waitForFinished(30000);
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    ScriptedWorkflowHost host;
    std::unique_ptr<MainWorkflow> workflow;
};

TEST_F(ServerMessageTest, KeysAreCheckedWhenTheItemIsBuilt)
{
    const std::string ok = R"("requestMethod":"post","requestType":"Application/JSON","url":"https://h/x")";
    const struct {
        const char* name;
        std::string server;
        const char* error; // empty: valid
    } rows[] = {
        { "lower-case method, mixed-case type", ok, "" },
        { "unknown method", R"("requestMethod":"FETCH","requestType":"application/json","url":"https://h")",
          "'requestMethod' using an unsupported request method!" },
        { "unknown type", R"("requestMethod":"GET","requestType":"text/plain","url":"https://h")",
          "'requestType' contains an unsupported request type!" },
        { "form type in capitals",
          R"("requestMethod":"GET","requestType":"APPLICATION/X-WWW-FORM-URLENCODED","url":"https://h")", "" },
        { "empty url", R"("requestMethod":"GET","requestType":"application/json","url":"")", "'url' cannot be empty!" },
        { "url of 2048",
          R"("requestMethod":"GET","requestType":"application/json","url":"https://)" + std::string(2040, 'a') + "\"",
          "" },
        { "url of 2049",
          R"("requestMethod":"GET","requestType":"application/json","url":"https://)" + std::string(2041, 'a') + "\"",
          "'url' is too long and exceeds the limit (2048 characters)!" },
        { "single reference url", R"("requestMethod":"GET","requestType":"application/json","url":"<VARIABLE target>")",
          "" },
        { "reply leaf plain text", ok + R"(,"reply":{"id":"plain"})", "'reply' json template is invalid!" },
        { "reply leaf number", ok + R"(,"reply":{"id":3})", "'reply' json template is invalid!" },
        { "reply name is a reference", ok + R"(,"reply":{"<VARIABLE x>":"<VARIABLE y>"})",
          "'reply' json template is invalid!" },
        { "payload plain leaves", ok + R"(,"payload":{"a":"plain","b":3,"c":[1,"x"]})", "" },
        { "payload name is a reference", ok + R"(,"payload":{"<x>":"v"})", "'payload' json template is invalid!" },
        { "reply of references and arrays",
          ok + R"(,"reply":{"a":"<VARIABLE a>","b":["","<ENTITYINFO b>"],"c":{"d":""}})", "" },
    };
    for (const auto& row : rows) {
        const auto item = Make(Item(row.server));
        EXPECT_EQ(item->HasError(), row.error[0] != '\0') << row.name;
        EXPECT_EQ(item->GetErrorMessage().toStdString(), row.error) << row.name;
    }
}

TEST_F(ServerMessageTest, ValuesCannotAddMembersOrHeaders)
{
    workflow->SetVariable(QStringLiteral("who"), QStringLiteral(R"(a","x":"y)"));
    workflow->SetVariable(QStringLiteral("trace"), QStringLiteral("t-1\r\nX-Injected: 1"));
    auto item
        = Make(Item(R"("requestMethod":"post","requestType":"Application/JSON","url":")" + Url("/echo")
                        + R"(","extraheaders":"X-Trace: <VARIABLE trace>\nAuthorization: Bearer tok-99\nno colon",)"
                          R"("payload":{"name":"<VARIABLE who>","n":[1,"<VARIABLE who>"]},)"
                          R"("reply":{"method":"<VARIABLE method>","headers":{"x-trace":"<VARIABLE seen>"}})",
                    R"(,"returnStoreVariable":"<VARIABLE code>")"));
    ASSERT_FALSE(item->HasError()) << item->GetErrorMessage().toStdString();
    EXPECT_TRUE(item->Run()) << item->GetErrorMessage().toStdString();
    const StandInPortal::Request request = portal->Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("Content-Type"), "Application/JSON");
    EXPECT_EQ(request.Header("X-Trace"), "t-1X-Injected: 1");
    EXPECT_FALSE(request.headers.contains("x-injected"));
    EXPECT_EQ(request.Header("Authorization"), "Bearer tok-99");
    const QJsonObject body = LastEcho();
    EXPECT_EQ(body.keys(), (QStringList { QStringLiteral("n"), QStringLiteral("name") }));
    EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral(R"(a","x":"y)"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("method")), QStringLiteral("POST"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("seen")), QStringLiteral("t-1X-Injected: 1"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("code")), QStringLiteral("200"));
    // The report keeps the header names, never their values.
    bool recorded = false;
    for (const auto& parameter : item->GetBlob()->Parameters)
        if (parameter.Key == "toServerPayload.extraHeaders") {
            recorded = true;
            EXPECT_EQ(parameter.Value, "X-Trace: <REDACTED>\nAuthorization: <REDACTED>\nno colon");
        }
    EXPECT_TRUE(recorded);
}

TEST_F(ServerMessageTest, ReplyValuesAndStatus)
{
    StandInPortal::Reply reply;
    reply.body = R"({"id":42,"ratio":3.5,"ok":true,"none":null,"info":{"state":"done"},"extra":1,)"
                 R"("list":["a","b","c"]})";
    portal->SetFixed(QStringLiteral("/order"), reply);
    auto item = Make(Item(R"("requestMethod":"GET","requestType":"application/json","url":")" + Url("/order")
                          + R"(","reply":{"id":"<VARIABLE orderId>","ratio":"<VARIABLE ratio>","ok":"<VARIABLE ok>",)"
                            R"("none":"<VARIABLE none>","info":{"state":"<ENTITYINFO State>"},)"
                            R"("list":["<VARIABLE first>","<Variable second>"]})"));
    ASSERT_FALSE(item->HasError());
    EXPECT_TRUE(item->Run());
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("orderId")), QStringLiteral("42"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("ratio")), QStringLiteral("3.50"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("ok")), QStringLiteral("true"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("none")), QString());
    EXPECT_EQ(workflow->GetEntityInfo(QStringLiteral("State")), QStringLiteral("done"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("first")), QStringLiteral("a"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("second")), QStringLiteral("b"));

    // 500: the status is stored, nothing applied, the item fails without a message.
    reply.status = 500;
    reply.body = R"({"id":7})";
    portal->SetFixed(QStringLiteral("/order"), reply);
    auto failing = Make(Item(R"("requestMethod":"GET","requestType":"application/json","url":")" + Url("/order")
                                 + R"(","reply":{"id":"<VARIABLE orderId>"})",
                             R"(,"returnStoreVariable":"<VARIABLE code>")"));
    EXPECT_FALSE(failing->Run());
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("code")), QStringLiteral("500"));
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("orderId")), QStringLiteral("42"));
    EXPECT_TRUE(failing->GetErrorMessage().isEmpty());

    // 200 without a body succeeds; a body that is no JSON fails with the message.
    reply.status = 200;
    reply.body.clear();
    portal->SetFixed(QStringLiteral("/order"), reply);
    EXPECT_TRUE(failing->Run());
    reply.body = "not json";
    portal->SetFixed(QStringLiteral("/order"), reply);
    EXPECT_FALSE(failing->Run());
    EXPECT_EQ(failing->GetErrorMessage(), QStringLiteral("ServerMessage response from server couldn't be parsed!"));
}

TEST_F(ServerMessageTest, SchemeFormAndCertificate)
{
    workflow->SetVariable(QStringLiteral("target"), QStringLiteral("ftp://127.0.0.1/x"));
    auto ftp = Make(Item(R"("requestMethod":"GET","requestType":"application/json","url":"<VARIABLE target>")",
                         R"(,"returnStoreVariable":"<VARIABLE code>")"));
    EXPECT_FALSE(ftp->Run());
    EXPECT_EQ(ftp->GetErrorMessage(), QStringLiteral("'URL' is using an unsupported protocol!"));
    EXPECT_TRUE(portal->Requests().isEmpty());
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("code")), QString());

    // A form body is the decoded rawdata with each value percent-encoded.
    workflow->SetVariable(QStringLiteral("who"), QStringLiteral("a&b=c d"));
    const std::string raw = QByteArray("name=<VARIABLE who>&fixed=1").toBase64().toStdString();
    auto form = Make(Item(R"("requestMethod":"PUT","requestType":"application/x-www-form-urlencoded","url":")"
                          + Url("/echo") + R"(","payload":{"rawdata":")" + raw + R"("})"));
    ASSERT_FALSE(form->HasError());
    EXPECT_TRUE(form->Run());
    EXPECT_EQ(portal->Requests().back().method, "PUT");
    EXPECT_EQ(portal->Requests().back().body, "name=a%26b%3Dc%20d&fixed=1");

    // The certificate is always checked.
    portal->SetTls(StandInPortal::Tls::OtherHost);
    auto checked
        = Make(Item(R"("requestMethod":"GET","requestType":"application/json","url":")" + Url("/echo") + "\""));
    EXPECT_FALSE(checked->Run());
}

// A server as a hostile peer runs it: redirects elsewhere, huge and dripping bodies.
TEST_F(ServerMessageTest, RedirectsStayWithinTheOriginWithTheirHeaders)
{
    auto other = std::make_unique<StandInPortal>(certificates->Path({}));
    ASSERT_TRUE(other->Start(0, QStringLiteral("127.0.0.2")));
    auto samePort = std::make_unique<StandInPortal>(certificates->Path({}));
    ASSERT_TRUE(samePort->Start(0, QStringLiteral("127.0.0.1")));
    const std::string headers = R"("extraheaders":"X-Api-Key: k-secret-42\nAuthorization: Bearer t-secret-7",)";
    struct Row {
        const char* name;
        int status;
        StandInPortal* target;
    };
    for (const Row& row :
         { Row { "302 to another host", 302, other.get() }, Row { "307 to another host", 307, other.get() },
           Row { "302 to another port", 302, samePort.get() } }) {
        SCOPED_TRACE(row.name);
        StandInPortal::Reply redirect;
        redirect.status = row.status;
        redirect.location = (row.target->HttpsUrl() + "/echo").toUtf8();
        portal->Queue(QStringLiteral("/away"), redirect);
        LogCapture log;
        auto item = Make(Item(headers + R"("requestMethod":"POST","requestType":"application/json","url":")"
                                  + Url("/away") + R"(","payload":{"a":"b"})",
                              R"(,"returnStoreVariable":"<VARIABLE code>")"));
        ASSERT_FALSE(item->HasError());
        EXPECT_FALSE(item->Run());
        EXPECT_TRUE(row.target->Requests().isEmpty());
        EXPECT_EQ(workflow->GetVariable(QStringLiteral("code")), QString::number(row.status));
        EXPECT_TRUE(log.Contains(QString::fromUtf8(redirect.location))) << log.Messages().join('\n').toStdString();
    }
    // Within the origin the redirect is followed, headers and all.
    StandInPortal::Reply redirect;
    redirect.status = 302;
    redirect.location = (portal->HttpsUrl() + "/echo").toUtf8();
    portal->Queue(QStringLiteral("/here"), redirect);
    auto item = Make(
        Item(headers + R"("requestMethod":"GET","requestType":"application/json","url":")" + Url("/here") + "\""));
    EXPECT_TRUE(item->Run());
    ASSERT_EQ(portal->RequestsTo(QStringLiteral("/echo")).size(), 1);
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/echo"))[0].Header("X-Api-Key"), "k-secret-42");
}

TEST_F(ServerMessageTest, HugeBodyIsRefusedWithoutBeingHeld)
{
    constexpr qint64 MiB = 1024 * 1024;
    StandInPortal::Reply huge;
    huge.generatedBytes = 512 * MiB;
    portal->SetFixed(QStringLiteral("/huge"), huge);
    auto item = Make(Item(R"("requestMethod":"GET","requestType":"application/json","url":")" + Url("/huge")
                          + R"(","reply":{"id":"<VARIABLE id>"})"));
    const PeakMemory peak;
    EXPECT_FALSE(item->Run());
    std::cout << "peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB"
              << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
    EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 160);
    EXPECT_EQ(item->GetErrorMessage(), QStringLiteral("ServerMessage response from server couldn't be parsed!"));
}

// A byte now and then never trips the transfer time-out; the item's time-out still ends
// the whole request, as a failure.
TEST_F(ServerMessageTest, DrippingServerMeetsTheItemsTimeOut)
{
    StandInPortal::Reply drip;
    drip.body = R"({"id":"0123456789012345678901234567890"})";
    drip.dripMs = 500;
    portal->SetFixed(QStringLiteral("/drip"), drip);
    auto item = Make(Item(R"("requestMethod":"GET","requestType":"application/json","url":")" + Url("/drip")
                              + R"(","reply":{"id":"<VARIABLE id>"})",
                          R"(,"requestTimeout":2,"returnStoreVariable":"<VARIABLE code>")"));
    LogCapture log;
    EXPECT_FALSE(item->Run());
    EXPECT_EQ(workflow->GetVariable(QStringLiteral("id")), QString());
    EXPECT_TRUE(log.Contains(QStringLiteral("not complete after 2000 ms"))) << log.Messages().join('\n').toStdString();
}

} // namespace
