// The text mode's re-imaging window of the real program, listing the images of a real share.
#include "TextModeProgram.h"

#include "support/SambaServer.h"
#include "support/TmuxSession.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class TextModeReimagingProgramTest : public TextModeProgram {
protected:
    void SetUp() override
    {
        if (!samba.Start())
            GTEST_SKIP() << samba.Error().toStdString();
        if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
            GTEST_SKIP() << fuse.toStdString();
        FixedInventory();
        const QDir images(samba.ImagesPath());
        QFile wim(images.filePath("win11.wim"));
        ASSERT_TRUE(wim.open(QIODevice::WriteOnly));
        wim.write("a WIM file the listing only looks for");
        wim.close();
        QFile descriptor(images.filePath("win11.xml"));
        ASSERT_TRUE(descriptor.open(QIODevice::WriteOnly));
        descriptor.write(
            "<IMAGE>\r\n<IMAGEFILE>win11.wim</IMAGEFILE>\r\n<INDEX>1</INDEX>\r\n<NAME>Windows 11 Pro</NAME>\r\n"
            "<DESCRIPTION>Shared image</DESCRIPTION>\r\n<ARCH>x64</ARCH>\r\n<EDITIONID>Professional"
            "</EDITIONID>\r\n</IMAGE>\r\n");
    }

    // Exits as the operator does, so the Controller releases the share.
    void Exit(TmuxSession& tmux)
    {
        tmux.SendKeys({ "M-x" });
        ASSERT_TRUE(tmux.WaitForText("Do you still want to exit?")) << tmux.Capture().toStdString();
        ASSERT_TRUE(Continue(tmux));
        EXPECT_TRUE(tmux.WaitForExit(std::chrono::seconds(60)).has_value());
    }

    std::unique_ptr<TmuxSession> StartWithShare(const char* password)
    {
        return Start({ "--erasure-standard=hmg_lower", "--tov-image-name=Windows 11 Pro",
                       "--tov-images-path=\\\\" + QLatin1String(SambaServer::Address) + "\\"
                           + QLatin1String(SambaServer::ImagesShare),
                       "--tov-images-share-user=" + QLatin1String(SambaServer::User),
                       "--tov-images-share-password=" + QLatin1String(password) },
                     132, 43);
    }

    SambaServer samba;
};

} // namespace

TEST_F(TextModeReimagingProgramTest, AltGListsTheSharesImage)
{
    auto tmux = StartWithShare(SambaServer::Password);
    ASSERT_TRUE(tmux->WaitForText("Erasure")) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-g" });
    ASSERT_TRUE(tmux->WaitForText("Windows 11 Pro")) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("No images were found"));
    Exit(*tmux);
    EXPECT_FALSE(DebugLog().contains(QLatin1String(SambaServer::Password)));
    EXPECT_EQ(machine.Events().filter("net connect I:").size(), 1);
}

TEST_F(TextModeReimagingProgramTest, WrongPasswordFindsNoImage)
{
    auto tmux = StartWithShare("not the password");
    ASSERT_TRUE(tmux->WaitForText("Erasure")) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-g" });
    ASSERT_TRUE(tmux->WaitForText("No images were found at the configured path")) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("Windows 11 Pro"));
    Exit(*tmux);
    EXPECT_FALSE(DebugLog().contains("not the password"));
}
