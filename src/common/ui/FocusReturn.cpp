#include "common/ui/FocusReturn.h"

#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

// Where the focus was in each window a disabling took it from, and where the disabling left it there;
// kept with the first of the disabled widgets until they are enabled again.
class FocusPlaces : public QObject
{
public:
    struct Place
    {
        QPointer<QWidget> window, had, left;
    };

    using QObject::QObject;
    QList<Place> places;
};

FocusPlaces *placesKeptWith(QWidget *first)
{
    for (QObject *child : first->children())
        if (auto *places = dynamic_cast<FocusPlaces *>(child))
            return places;
    return nullptr;
}

// Whether disabling the widgets disables this one: it is one of them or lies inside one, the windows a
// disabled window owns included.
bool disabledWith(const QWidget *focus, std::initializer_list<QWidget *> widgets)
{
    for (const QWidget *w = focus; w; w = w->parentWidget())
        if (std::find(widgets.begin(), widgets.end(), w) != widgets.end())
            return true;
    return false;
}

} // namespace

void setEnabledKeepingFocus(std::initializer_list<QWidget *> widgets, bool on)
{
    if (widgets.size() == 0)
        return;
    QWidget *first = *widgets.begin();
    if (!on) {
        const bool kept = placesKeptWith(first) != nullptr;
        QList<FocusPlaces::Place> found;
        if (!kept)
            for (QWidget *window : QApplication::topLevelWidgets())
                if (QWidget *focus = window->focusWidget(); focus && disabledWith(focus, widgets))
                    found.append({window, focus, nullptr});
        for (QWidget *w : widgets)
            w->setEnabled(false);
        if (found.isEmpty())
            return;
        auto *places = new FocusPlaces(first);
        for (FocusPlaces::Place &p : found)
            if (p.window)
                p.left = p.window->focusWidget();
        places->places = found;
        return;
    }

    for (QWidget *w : widgets)
        w->setEnabled(true);
    FocusPlaces *places = placesKeptWith(first);
    if (!places)
        return;
    const QList<FocusPlaces::Place> found = places->places;
    delete places;
    for (const FocusPlaces::Place &p : found) {
        if (!p.window || !p.had || p.had->window() != p.window || !p.had->isEnabled()
            || !p.had->isVisibleTo(p.window))
            continue;
        // Moved by the user meanwhile: left where they put it.
        if (QWidget *now = p.window->focusWidget(); now && now != p.left)
            continue;
        p.had->setFocus(Qt::OtherFocusReason);
    }
}
