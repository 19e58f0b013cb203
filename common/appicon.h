#pragma once

#include <QIcon>

namespace AppIcon {

// The program's icon, the same pictures as the installed theme icon.
QIcon icon();

} // namespace AppIcon
