#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
struct AppState;

// From the run's end on, the windows start nothing new: the user's input to every window that was there
// when it began (the main window with its toolbar, keys, grid and item-number box, its menus and popups,
// the notification area's menu, the bid set-up, Setup, the feedback and comment windows) is refused, each
// time with RefusedText in the status line. The boxes the end itself shows afterwards (Retry / Exit
// Anyway) take their input as ever. Nothing is disabled, so the focus stays where it is; a menu open as
// the end begins closes, and the actions of those windows trigger nothing any more (a menu the desktop
// shows over D-Bus reaches them without any input here; that refusal shows no line). Hand-overs are the
// intake's to refuse (TakenWork::begin closes it).
class EndInputGate : public QObject
{
    Q_OBJECT
public:
    static const QString RefusedText;

    // Closes at once; lives as long as parent.
    EndInputGate(AppState &state, QObject *parent);
    ~EndInputGate() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToTheRun(QObject *watched) const;

    AppState &m_state;
    // The windows there as the end began.
    QList<QPointer<QWidget>> m_windows;
};
