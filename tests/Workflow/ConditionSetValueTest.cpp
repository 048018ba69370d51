/*
 * Conditions and assignments are tested by building small JSON workflows in memory, running them
 * against a scripted host and reading back state, variables and the record. The item helpers each
 * emit one object, and ValuesDocument puts them between a Booted item 0 that leads to 1 and a
 * Finalize item 9. One workflow object serves all builds within a test, so a Build also has to
 * clear what the previous one left, such as its error. Run needs a Build before it. The last test
 * also needs bash, openssl and the public key under the build directory.
 */
#include "Workflow/MainWorkflow.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptedWorkflowHost.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Workflows::MainWorkflow;

namespace {

// Turns text into a JSON string literal. A real newline becomes a backslash and an n, so the
// parser gives back the text as written, which LoopCountsToFive compares. Other control characters
// are copied unchanged, so callers should keep to quotes, backslashes and newlines.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // Only the backslash is added here; the character itself follows through the else branch
        // below, so a"b becomes a\"b.
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    return quoted + "\"";
}

// With the default fail target of -1 there is no item to go on to, so a failing assignment ends
// the workflow as Failed; the last row of RunTable relies on this.
std::string SetValueItem(int id, const std::string& expression, int ok, int fail = -1)
{
    return R"({"item_id":)" + std::to_string(id) + R"(,"itemType":"Set value","setValueExp":)" + Quoted(expression)
        + R"(,"itemAtOk":)" + std::to_string(ok) + R"(,"itemAtFail":)" + std::to_string(fail) + "}";
}

// Both targets are required because a false condition is an ordinary branch, taken through
// itemAtFail.
std::string ConditionItem(int id, const std::string& expression, int ok, int fail)
{
    return R"({"item_id":)" + std::to_string(id) + R"(,"itemType":"Condition","trueif":)" + Quoted(expression)
        + R"(,"itemAtOk":)" + std::to_string(ok) + R"(,"itemAtFail":)" + std::to_string(fail) + "}";
}

// The wrapper supplies the commas around the objects, so the argument must hold at least one
// object and no leading or trailing comma. One object needs id 1, and ids 0 and 9 are taken.
std::string ValuesDocument(const std::string& objects)
{
    return R"({"name":"Values","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        + objects + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

// A value sealed for the build's workflow key by the openssl tool alone: AES-256-CBC
// under a random key and IV, the key wrapped with RSA-OAEP, laid out as cipher text, IV,
// wrapped key, in Base64.
std::string Seal(const std::string& plain)
{
    QTemporaryDir folder;
    // set -e stops at a failing command, which shows up as a non-zero exit code. printf adds no
    // newline, so exactly the plain text is sealed, and od with tr yields the bare hex digits that
    // -K and -iv expect. Both paths go in through one arg call, so a marker inside the first path
    // is not replaced by the second.
    const QString script = QStringLiteral(R"SH(set -e
cd "%1"
printf '%s' "$PLAIN" > plain
openssl rand 32 > key
openssl rand 16 > iv
openssl enc -aes-256-cbc -K "$(od -An -tx1 key | tr -d ' \n')" -iv "$(od -An -tx1 iv | tr -d ' \n')" -in plain -out cipher
openssl pkeyutl -encrypt -pubin -inkey "%2" -pkeyopt rsa_padding_mode:oaep -in key -out wrapped
cat cipher iv wrapped | base64 -w 0
)SH")
                               .arg(folder.path(), QStringLiteral(QM_BINARY_DIR "/secrets/public/WorkflowKey.pem"));
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Passing the text through the environment keeps it out of the script source, so the single
    // quotes used by the caller need no shell escaping.
    environment.insert("PLAIN", QString::fromStdString(plain));
    shell.setProcessEnvironment(environment);
    shell.start("bash", { "-c", script });
    // ASSERT macros only work in functions returning void, so a failure here is recorded and the
    // function still returns; the caller stops on an empty result.
    EXPECT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    return shell.readAllStandardOutput().trimmed().toStdString();
}

class ConditionSetValueTest : public ::testing::Test {
protected:
    void Build(const std::string& objects) { workflow.BuildFromText(ValuesDocument(objects), "Values"); }

    // The state is set before the signal is emitted. The tests read results straight after Run, so
    // they depend on OnPoolThread returning only when the lambda has finished.
    void Run()
    {
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
    }

    // Declared before the workflow, which takes its address on construction, and therefore also
    // destroyed after it.
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
};

// Item 3 is false while n is 1 to 4 and leads back to item 2; at 5 it leads to 9. The pair 2, 3
// therefore runs five times.
TEST_F(ConditionSetValueTest, LoopCountsToFive)
{
    Build(SetValueItem(1, "<VARIABLE n> = 0", 2) + "," + SetValueItem(2, "<VARIABLE n> += 1", 3) + ","
          + ConditionItem(3, "<VARIABLE n>\n== 5", 9, 2));
    ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    Run();
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    EXPECT_EQ(workflow.GetVariable("n"), "5");
    std::vector<int> ids;
    for (const auto& blob : workflow.GetWorkflowRecord()->Blobs)
        ids.push_back(blob->ItemId);
    // The record has an entry per visit, not per item: 0 and 1, five pairs of 2 and 3, then 9 make
    // 13.
    EXPECT_EQ(ids, (std::vector<int> { 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 9 }));
    // The recorded parameter is the text as written.
    const auto& parameters = workflow.GetItem(3)->GetBlob()->Parameters;
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].Key, "trueif");
    EXPECT_EQ(parameters[0].Value, "<VARIABLE n>\n== 5");
}

// Rows are built but not run, so these errors come from parsing alone. A number or array in place
// of the expression is reported like an empty one. SECUREVARIABLE is refused anywhere in a
// condition, but in an assignment only on the right-hand side, whatever its case or spacing.
TEST_F(ConditionSetValueTest, ConstructionTable)
{
    struct Row {
        std::string item;
        QString error;
    };
    const Row rows[] = {
        { ConditionItem(1, "", 9, 9), "'trueif' expression cannot be empty!" },
        { R"({"item_id":1,"itemType":"Condition","trueif":5,"itemAtOk":9})", "'trueif' expression cannot be empty!" },
        { ConditionItem(1, "<SECUREVARIABLE pin> == 1", 9, 9),
          "Illegal use of SECUREVARIABLE in 'trueif' expression!" },
        { ConditionItem(1, "1 == < securevariable pin >", 9, 9),
          "Illegal use of SECUREVARIABLE in 'trueif' expression!" },
        { SetValueItem(1, "", 9), "'setValueExp' expression cannot be empty!" },
        { R"({"item_id":1,"itemType":"Set value","setValueExp":["x"],"itemAtOk":9})",
          "'setValueExp' expression cannot be empty!" },
        { SetValueItem(1, "<a> = 1", 9), "Expression seems to be malformed and could not be parsed successfully." },
        { SetValueItem(1, "<VARIABLE a> 1", 9),
          "Expression seems to be malformed and could not be parsed successfully." },
        { SetValueItem(1, "<VARIABLE a> = <SECUREVARIABLE pin>", 9),
          "Illegal use of SECUREVARIABLE in 'setValueExp' expression!" },
        { SetValueItem(1, "<VARIABLE a> = <securevariable pin>", 9),
          "Illegal use of SECUREVARIABLE in 'setValueExp' expression!" },
        { SetValueItem(1, "<VARIABLE a>=1", 9), "" },
    };
    for (const Row& row : rows) {
        Build(row.item);
        EXPECT_EQ(workflow.HasError(), !row.error.isEmpty()) << row.item;
        EXPECT_EQ(workflow.GetErrorMessage(), row.error) << row.item;
    }
}

// Item 1 sets n to 10 first, so the row with -= 1 ends at 9. The rows show three outcomes: a
// stored value, success with nothing stored (adding texts, dividing by zero, an unknown kind), and
// failure when the target has no angle brackets. That last form still passes parsing, as the
// validity check runs for it too.
TEST_F(ConditionSetValueTest, RunTable)
{
    struct Row {
        std::string expression;
        std::string variable;
        QString expected;
        bool succeeds;
    };
    const Row rows[] = {
        { "<VARIABLE n> -= 1", "n", "9", true },
        { "< Variable  my name > = 5", "my name", "5", true },
        { "<VARIABLE text> = 'a' + 'b'", "text", "", true },
        { "<erasure_progress> = 50", "erasure_progress", "50", true },
        { "<ERASURE_PROGRESS> = 51", "ERASURE_PROGRESS", "51", true },
        { "<MY_VALUE> = 1", "MY_VALUE", "", true },
        { "<OTHERKIND x> = 1", "x", "", true },
        { "<VARIABLE zero> = 1 / 0", "zero", "", true },
        { "VARIABLE x = 1", "x", "", false },
    };
    for (const Row& row : rows) {
        Build(SetValueItem(1, "<VARIABLE n> = 10", 2) + "," + SetValueItem(2, row.expression, 9, -1));
        ASSERT_TRUE(workflow.IsValid()) << row.expression << workflow.GetErrorMessage().toStdString();
        Run();
        EXPECT_EQ(workflow.GetState(), row.succeeds ? MainWorkflow::Succeeded : MainWorkflow::Failed) << row.expression;
        EXPECT_EQ(workflow.GetVariable(QString::fromStdString(row.variable)), row.expected) << row.expression;
        if (!row.succeeds) {
            EXPECT_EQ(workflow.GetErrorMessage(),
                      "Expression seems to be malformed and could not be executed successfully.");
            EXPECT_EQ(workflow.GetItem(2)->GetBlob()->Result, "fail");
        }
    }
    // An entity info and a device custom field as targets; a division by zero is false.
    Build(SetValueItem(1, "<ENTITYINFO Shelf> = 2 + 3", 2) + "," + SetValueItem(2, "<DeviceCustomField Seal> = 'S9'", 3)
          + "," + ConditionItem(3, "1 / 0 == 1", 4, 9) + "," + SetValueItem(4, "<VARIABLE reached> = 1", 9));
    ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    Run();
    EXPECT_EQ(workflow.GetEntityInfo("Shelf"), "5");
    EXPECT_EQ(workflow.GetDeviceCustomField("Seal"), "S9");
    // 1 / 0 == 1 sends item 3 along its fail path to 9, so item 4, which would set this variable,
    // is skipped.
    EXPECT_EQ(workflow.GetVariable("reached"), "");
    EXPECT_EQ(workflow.GetItem(3)->GetBlob()->Result, "fail");
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded) << "a false condition is no error";
}

TEST_F(ConditionSetValueTest, SecureValuesAreOpenedAndKeptSecret)
{
    const std::string pin = "73915-secret";
    // The sealed text takes the place of the right-hand side: here a text literal.
    const std::string sealed = Seal("'" + pin + "'");
    ASSERT_FALSE(sealed.empty());
    // Debug output has to be on, or the search for the secret in the log would pass with nothing
    // to search; the count check below confirms that expressions were logged.
    QLoggingCategory::setFilterRules("workflow*.debug=true");
    {
        // Capturing starts before Build so that messages from parsing are searched as well as
        // those from the run.
        LogCapture log;
        Build(SetValueItem(1, "<SECUREVARIABLE pin> = " + sealed, 2) + ","
              + SetValueItem(2, "<VARIABLE copy> = <VARIABLE pin> + '-x'", 3) + ","
              + ConditionItem(3, "<VARIABLE pin> == <VARIABLE pin>", 9, -1));
        ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
        Run();
        EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
        EXPECT_EQ(workflow.GetVariable("pin"), QString::fromStdString(pin));
        EXPECT_TRUE(workflow.IsSecretVariable("pin"));
        EXPECT_TRUE(workflow.IsSecretVariable("copy")) << "a value computed from a secret is secret too";
        // Nothing on a display.
        for (const std::string text : { "PIN <VARIABLE pin>", "PIN <securevariable pin>", "PIN <VARIABLE copy>" })
            EXPECT_EQ(workflow.ReplaceVariables(text, false, MainWorkflow::ReferenceMode::Display), "PIN ") << text;
        // In HTML text a reference may arrive with escaped angle brackets, and it has to disappear
        // in that form too.
        EXPECT_EQ(workflow.ReplaceVariables("<!DOCTYPE html>&lt;SECUREVARIABLE pin&gt;", false,
                                            MainWorkflow::ReferenceMode::Display),
                  "<!DOCTYPE html>");
        EXPECT_GT(log.Count("Evaluating the following expression"), 0);
        for (const QString& line : log.Messages())
            EXPECT_FALSE(line.contains(QString::fromStdString(pin)) || line.contains("73915")) << line.toStdString();
    }

    // A damaged cipher text leaves the workflow unparsed, with neither text in the log.
    std::string damaged = sealed;
    // Swapping in A, or B where A already stands, always changes the text while keeping its length
    // and alphabet. The 14 plain characters give 16 bytes of cipher text, followed by 16 of IV, so
    // the middle lies in the wrapped key.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    // The last case keeps 40 Base64 characters, which is 30 bytes and too short to hold an IV and
    // a wrapped key.
    for (const std::string& bad : { damaged, std::string("not base64 at all"), sealed.substr(0, 40) }) {
        LogCapture badLog;
        Build(SetValueItem(1, "<SecureVariable pin> = " + bad, 9));
        EXPECT_FALSE(workflow.IsValid());
        EXPECT_EQ(workflow.GetErrorMessage(), "A secure value could not be decrypted");
        for (const QString& line : badLog.Messages())
            EXPECT_FALSE(line.contains(QString::fromStdString(bad.substr(0, 16))) || line.contains("73915"))
                << line.toStdString();
    }
    // Filter rules apply to the whole process, so they are reset for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
