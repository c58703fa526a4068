#include "common/ui/ProgramIcon.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

// The icon is compiled into a static library, whose resources are pulled in by hand.
static void initIconResource()
{
    Q_INIT_RESOURCE(quillon);
}

QIcon programIcon()
{
    initIconResource();
    QIcon icon(QStringLiteral(":/quillon/quillon.svg"));
    // An icon whose file no engine can read is not null, but draws nothing.
    if (icon.pixmap(QSize(32, 32)).isNull())
        return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon;
}

void useProgramIcon()
{
    QApplication::setWindowIcon(programIcon());
}
