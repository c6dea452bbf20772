#include "DesktopMain.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DesktopSession.h"
#include "Icons.h"
#include "MainFrame.h"

const char* DesktopUsage()
{
    return "usage: zemo [--processor LIB] [FILE]\n"
           "\n"
           "Opens the debugger window, with FILE (.omf/.abs, .hex/.ihx/.s19/.srec/.mot or .wsp) when given.\n"
           "  --processor LIB   bind this processor library instead of asking for one\n"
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

int RunDesktop(int argc, char** argv)
{
    std::string file, processor;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--processor") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zemo: --processor needs a library (try zemo --help)\n");
                return 2;
            }
            processor = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "zemo: unknown option %s (try zemo --help)\n", argv[i]);
            return 2;
        } else if (file.empty()) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "zemo: only one file can be opened, not also %s (try zemo --help)\n", argv[i]);
            return 2;
        }
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "zemo: no display to open the window on; the batch mode runs without one "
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
    if (!processor.empty() && session.TheSession().Binding().LoadProcessorLibrary(processor) &&
        session.TheSession().Binding().Processor())
        frame.SetProcessorPane(QString::fromUtf8(session.TheSession().Binding().Processor()->GetName()));
    frame.show();
    if (!file.empty())
        QTimer::singleShot(0, &frame, [&session, file] { session.OpenDocument(QString::fromStdString(file)); });
    const int status = app.exec();
    session.CloseDocument();
    return status;
}
