// The toolbar and menu pictures, drawn as small SVG files compiled in.
#pragma once

#include <QIcon>

// A picture by its file name under icons/ ("run", "stop", ...).
QIcon CommandIcon(const QString& name);
// The program's own icon.
QIcon AppIcon();
