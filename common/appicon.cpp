/*
 * Assembles the application icon from bundled 48, 128 and 256 pixel PNG resources.
 */
#include "appicon.h"

namespace AppIcon {

QIcon icon()
{
    QIcon icon;
    for (const int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace AppIcon
