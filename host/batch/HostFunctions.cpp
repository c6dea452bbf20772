// Host functions the plug-in imports that belong to the main frame. In the
// batch mode there are no windows to refresh and no menu: the menu entries
// are kept as records.
#include <mutex>
#include <string>
#include <vector>

#include "BatchSession.h"
#include "common/HostExports.h"

#if defined(ZEMO_WITH_DESKTOP)
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "DesktopSession.h"
#endif

namespace {

struct MenuRecord {
    unsigned identifier;
    std::string menuText;
    unsigned bitmap;
    std::string shortText;
    std::string longText;
    unsigned long placement;
};

std::vector<MenuRecord>& MenuRecords()
{
    static std::vector<MenuRecord> records;
    return records;
}

}  // namespace

extern "C" {

void UpdateAllWatches()
{
#if defined(ZEMO_WITH_DESKTOP)
    if (DesktopSession* desktop = ActiveDesktopSession()) {
        // The windows are refreshed on the GUI thread, whoever asks.
        if (QThread::currentThread() == desktop->thread())
            desktop->UpdateAll();
        else
            QMetaObject::invokeMethod(desktop, [desktop] { desktop->UpdateAll(); }, Qt::QueuedConnection);
        return;
    }
#endif
    if (BatchSession* session = ActiveBatchSession())
        session->UpdateAll();
}

void InsertProcMenuItem(unsigned int identifier, const char* menuText, unsigned int bitmap, const char* shortText,
                        const char* longText, unsigned long placement)
{
#if defined(ZEMO_WITH_DESKTOP)
    if (DesktopSession* desktop = ActiveDesktopSession()) {
        desktop->InsertProcMenuItem(identifier, menuText, bitmap, shortText, longText, unsigned(placement));
        return;
    }
#endif
    MenuRecords().push_back({identifier, menuText ? menuText : "", bitmap, shortText ? shortText : "",
                             longText ? longText : "", placement});
}

}  // extern "C"
