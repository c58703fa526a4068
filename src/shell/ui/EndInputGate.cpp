#include "shell/ui/EndInputGate.h"

#include "common/AppState.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

const QString EndInputGate::RefusedText = QStringLiteral("Program Ending - Nothing New Can Be Started");

EndInputGate::EndInputGate(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    // The menus are windows of their own, shown or not: each is there from its making.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        m_windows.append(w);
        // A menu the desktop shows for the program (the notification area's or the menu bar over D-Bus)
        // triggers its entries with no input to any window here: their actions say nothing any more.
        const QList<QAction *> actions = w->findChildren<QAction *>();
        for (QAction *a : actions)
            a->blockSignals(true);
    }
    // A menu already open would take its choice with the next click, and it could not be closed.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    qApp->installEventFilter(this);
    m_state.status(RefusedText);
}

EndInputGate::~EndInputGate()
{
    qApp->removeEventFilter(this);
}

bool EndInputGate::belongsToTheRun(QObject *watched) const
{
    QWidget *window = nullptr;
    if (auto *widget = qobject_cast<QWidget *>(watched)) {
        window = widget->window();
    } else if (auto *handle = qobject_cast<QWindow *>(watched)) {
        for (const QPointer<QWidget> &w : m_windows)
            if (w && w->windowHandle() == handle)
                return true;
        return false;
    } else {
        // A shortcut of a menu entry or a toolbar button: every action is the run's.
        return qobject_cast<QAction *>(watched) != nullptr;
    }
    for (const QPointer<QWidget> &w : m_windows)
        if (w == window)
            return true;
    return false;
}

bool EndInputGate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        break;
    default:
        return false;
    }
    if (!belongsToTheRun(watched))
        return false;
    m_state.status(RefusedText);
    return true;
}
