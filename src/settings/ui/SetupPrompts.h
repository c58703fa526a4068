#pragma once
#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

class QUrl;
class QWidget;

// The boxes and pickers of the settings windows (the Setup dialog, the login dialog, the first-run
// wizard). The default shows them as modal boxes over their window; tests put in their own, so nothing
// waits for a click.
class SetupPrompts
{
public:
    enum class Icon { Exclamation, None };

    virtual ~SetupPrompts() = default;
    // A box with OK; title "" is the program's title "Quillon II".
    virtual void message(QWidget *parent, const QString &text, const QString &title = {},
                         Icon icon = Icon::Exclamation);
    // A question with Yes and No, No the default; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &text, const QString &title);
    // A password asked for in a box that shows one "*" per character; "" when cancelled.
    virtual QString askPassword(QWidget *parent, const QString &prompt, const QString &title);
    // The colour dialog, preset to the current colour; nothing when cancelled.
    virtual std::optional<QColor> chooseColour(QWidget *parent, const QColor &current);
    // The file dialog that locates a program; "" when cancelled.
    virtual QString chooseProgram(QWidget *parent, const QString &current);
    // Starts a program (no shell, no arguments); true when it started.
    virtual bool startProgram(const QString &path);
    // Opens a help page in the desktop's browser.
    virtual void openHelp(const QUrl &url);
};

// What the settings windows change in the main window, announced for it to show: the window connects
// to these, the settings windows never know it.
class SetupEffects : public QObject
{
    Q_OBJECT
signals:
    // The current member changed: the window's caption.
    void captionChanged(const QString &caption);
    void soundIconChanged(bool on);
    void taskbarButtonChanged(bool shown);
    // A grid colour changed: the grid and the item-number box take the colours again.
    void gridColoursChanged();
    void autoAddChanged(bool on);
    // The tooltips of the manual-refresh and clock buttons.
    void refreshTipChanged(const QString &tip);
    void clockTipChanged(const QString &tip);
    // Another site was chosen: the Home and Search buttons take its titles (AppState's HomeButtonTip and
    // SearchButtonTip, loaded by the choice).
    void siteChanged();
    // The Connect and Hang Up commands are usable (every connection type but DSL or cable).
    void dialCommandsEnabled(bool on);
};
