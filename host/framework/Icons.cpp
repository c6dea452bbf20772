#include "framework/Icons.h"

#include <QFile>

static void InitFrameworkResources()
{
    Q_INIT_RESOURCE(framework);
}

namespace {

void EnsureResources()
{
    static const bool loaded = [] {
        InitFrameworkResources();
        return true;
    }();
    (void)loaded;
}

}  // namespace

QIcon CommandIcon(const QString& name)
{
    EnsureResources();
    const QString path = QStringLiteral(":/zemo/icons/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon AppIcon()
{
    return CommandIcon(QStringLiteral("zemo"));
}
