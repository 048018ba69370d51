#include "common/Trust/OptionsRedaction.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsTestSecret(const std::string& name)
{
    return name == "corvane-password" || name == "samba-password";
}

} // namespace

// Each line as the copy shows it: a secret's value gone, commented out or not, and in every
// other value the account part of each address gone, whatever the password holds.
TEST(OptionsRedaction, SecretsAndTheAccountsOfAddressesAreTakenOut)
{
    const struct {
        const char* name;
        std::string line;
        std::string shown;
    } rows[] = {
        { "a secret", "corvane-password=Secret1", "corvane-password=<REDACTED>" },
        { "a secret between blanks", "  samba-password = Secret1 \r", "  samba-password =<REDACTED>\r" },
        { "a commented-out secret", "# corvane-password=Old", "# corvane-password=<REDACTED>" },
        { "a secret holding an address", "samba-password=https://u:p@host/", "samba-password=<REDACTED>" },
        { "an empty secret", "corvane-password=", "corvane-password=" },
        { "an address's user name and password", "corvane-url=https://user:password@host/",
          "corvane-url=https://<REDACTED>@host/" },
        { "an address's user name alone", "corvane-url=http://user@host:8080/path",
          "corvane-url=http://<REDACTED>@host:8080/path" },
        { "a password holding @ and /", "corvane-url=https://user:p@ss/w@host/x",
          "corvane-url=https://<REDACTED>@host/x" },
        { "two addresses", "mirrors=ftp://a:b@one/ https://c:d@two/",
          "mirrors=ftp://<REDACTED>@one/ https://<REDACTED>@two/" },
        { "a commented-out address", "#corvane-url=https://user:pw@host/", "#corvane-url=https://<REDACTED>@host/" },
        { "an @ in a query, taken for an account's", "corvane-url=https://host/path?q=a@b",
          "corvane-url=https://<REDACTED>@b" },
        { "a plain address", "corvane-url=https://host/", "corvane-url=https://host/" },
        { "no value", "console", "console" },
        { "a user name", "samba-user=alice", "samba-user=alice" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Common::Trust::RedactOptionsText(row.line, IsTestSecret), row.shown);
    }
    // Lines and their ends stay as they were, the last one without a line feed too.
    EXPECT_EQ(Common::Trust::RedactOptionsText("a=1\r\ncorvane-password=x\n\nb=ftp://u:p@h\n", IsTestSecret),
              "a=1\r\ncorvane-password=<REDACTED>\n\nb=ftp://<REDACTED>@h\n");
}
