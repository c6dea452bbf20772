#include "framework/DesktopMain.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/ProcessorBinding.h"
#include "framework/DesktopSession.h"
#include "framework/Icons.h"
#include "framework/MainFrame.h"

const char* DesktopUsage()
{
    return "usage: zemo [--processor LIB] [--language en|de] [FILE]\n"
           "\n"
           "Opens the debugger window, with FILE (.omf/.abs, .hex/.ihx/.s19/.srec/.mot or .wsp) when given.\n"
           "  --processor LIB   bind this processor library instead of asking for one\n"
           "  --language en|de  the language of the processor's windows (default: Language= in\n"
           "                    section [Settings] of zemo.ini, else the locale: LC_ALL, LC_MESSAGES, LANG)\n"
           "The batch mode without a window: zemo --batch ... (zemo --help lists it).\n";
}

namespace {

bool DisplayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}  // namespace

std::optional<DesktopArguments> ParseDesktopArguments(int argc, char** argv)
{
    DesktopArguments parsed;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--language") == 0) {
            if (i + 1 >= argc || !(parsed.language = ParseLanguageName(argv[i + 1]))) {
                std::fprintf(stderr, "zemo: --language needs en or de (try zemo --help)\n");
                return std::nullopt;
            }
            ++i;
        } else if (std::strcmp(argv[i], "--processor") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zemo: --processor needs a library (try zemo --help)\n");
                return std::nullopt;
            }
            parsed.processor = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "zemo: unknown option %s (try zemo --help)\n", argv[i]);
            return std::nullopt;
        } else if (parsed.file.empty()) {
            parsed.file = argv[i];
        } else {
            std::fprintf(stderr, "zemo: only one file can be opened, not also %s (try zemo --help)\n", argv[i]);
            return std::nullopt;
        }
    }
    return parsed;
}

int RunDesktop(int argc, char** argv)
{
    const std::optional<DesktopArguments> arguments = ParseDesktopArguments(argc, argv);
    if (!arguments)
        return 2;
    const std::string& file = arguments->file;
    const std::string& processor = arguments->processor;
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "zemo: no display to open the window on; the batch mode runs without one "
                     "(zemo --batch FILE ..., see zemo --help)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zemo"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZEMO-51"));
    QApplication::setWindowIcon(AppIcon());
    QApplication::setDesktopFileName(QStringLiteral("zemo"));

    CMainFrame frame;
    DesktopSession session(frame);
    session.TheSession().Binding().SetLanguage(ChoosePluginLanguage(arguments->language));
    if (!processor.empty() && session.TheSession().Binding().LoadProcessorLibrary(processor))
        frame.SetProcessorPane(QString::fromStdString(session.TheSession().Binding().ProcessorName()));
    frame.show();
    if (!file.empty())
        QTimer::singleShot(0, &frame, [&session, file] { session.OpenDocument(QString::fromStdString(file)); });
    const int status = app.exec();
    session.CloseDocument();
    return status;
}
