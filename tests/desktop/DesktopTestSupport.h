// What the desktop tests share: a private directory with the bundled
// example and a settings file that lists the plug-in, and the main window
// with its session, message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "framework/DesktopSession.h"
#include "framework/MainFrame.h"

#include "app/ProfileFile.h"

// Copies the example into dir and puts a settings file listing the plug-in
// in force.
inline void PrepareExampleDirectory(const QTemporaryDir& dir)
{
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"blink.omf", "blink.c", "blink.ihx", "blink.cdb"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(EXAMPLES_DIR "/") + name, dir.filePath(name)));
    // The copies keep the example's times, so the source is not newer
    // than the program.
    QFile source(dir.filePath("blink.c"));
    ASSERT_TRUE(source.open(QIODevice::ReadWrite));
    ASSERT_TRUE(source.setFileTime(QFileInfo(dir.filePath("blink.omf")).lastModified().addSecs(-60),
                                   QFileDevice::FileModificationTime));
    source.close();
    const QString settings = dir.filePath("zemo.ini");
    QFile ini(settings);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Processors]\nProc0=" PLUGIN_PATH "\n");
    ini.close();
    SetSettingsFilePath(settings.toStdString());
    PutProfileInForce(SettingsFilePath());
}

class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareExampleDirectory(dir);
        if (HasFatalFailure())
            return;
        SetMessageBoxHook([this](const std::string& text, const std::string&) {
            messages.push_back(text);
            return BoxAnswer::Ok;
        });
        frame = std::make_unique<CMainFrame>();
        session = std::make_unique<DesktopSession>(*frame);
        frame->resize(1100, 800);
        frame->show();
    }

    void TearDown() override
    {
        session.reset();
        frame.reset();
        SetMessageBoxHook({});
    }

    bool Open(const char* name) { return session->OpenDocument(dir.filePath(name)); }
    CProcessor* Cpu() const { return session->TheSession().Binding().Processor(); }
    // Until the run has ended and its end is handled.
    bool WaitStopped(int ms = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                frame->UpdateCommandStates();
                return !session->RunInProgress() && session->TheSession().Runs().EndOfRunHandled();
            },
            ms);
    }

    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<DesktopSession> session;
    std::vector<std::string> messages;
};
