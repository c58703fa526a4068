#include "common/ui/FocusReturn.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace focusReturn {

class Moment;

// Where the focus was in one window before the disablings under way took it, and where they left it;
// kept with the window while one of those disablings lasts.
class Place : public QObject
{
public:
    using QObject::QObject;
    QWidget *window() const { return static_cast<QWidget *>(parent()); }
    bool held() const
    {
        for (const QPointer<Moment> &m : moments)
            if (m)
                return true;
        return false;
    }

    QPointer<QWidget> had, left;
    QList<QPointer<Moment>> moments; // the disablings that give it back as they end
};

// One disabling under way, kept with the first of its widgets until they are enabled again.
class Moment : public QObject
{
public:
    using QObject::QObject;
    QList<QPointer<Place>> places;
};

Moment *momentKeptWith(QWidget *first)
{
    for (QObject *child : first->children())
        if (auto *moment = dynamic_cast<Moment *>(child))
            return moment;
    return nullptr;
}

// The window's place, while a disabling under way keeps it.
Place *placeOf(QWidget *window)
{
    for (QObject *child : window->children())
        if (auto *place = dynamic_cast<Place *>(child)) {
            if (place->held())
                return place;
            delete place;
            return nullptr;
        }
    return nullptr;
}

// Whether disabling the widgets disables this one: it is one of them or lies inside one, the windows a
// disabled window owns included.
bool disabledWith(const QWidget *widget, const QList<QWidget *> &widgets)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (widgets.contains(w))
            return true;
    return false;
}

// Where Qt hands the focus on to when the control that has it is disabled: the next control after it
// that takes the focus by Tab.
void handOn(Place *place)
{
    QWidget *const window = place->window();
    for (QWidget *w = place->had->nextInFocusChain(); w && w != place->had; w = w->nextInFocusChain())
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
            && w->isEnabled() && w->isVisibleTo(window)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void setEnabled(const QList<QWidget *> &widgets, bool on)
{
    if (widgets.isEmpty())
        return;
    QWidget *first = widgets.first();
    if (!on) {
        if (momentKeptWith(first)) {
            for (QWidget *w : widgets)
                w->setEnabled(false);
            return;
        }
        auto *moment = new Moment(first);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            Place *place = placeOf(window);
            QWidget *focus = window->focusWidget();
            if (focus && disabledWith(focus, widgets)) {
                if (!place) {
                    place = new Place(window);
                    place->had = focus;
                } else if (focus != place->left) {
                    place->had = focus; // put there by the user meanwhile: the place to go back to now
                }
            } else if (!place || !place->had || !disabledWith(place->had, widgets)) {
                continue;
            } else if (focus != place->left) {
                // The user has put the focus elsewhere since an earlier disabling took it: that one gives
                // nothing back, nor does this one.
                delete place;
                continue;
            }
            // Also where the control to go back to is held already by an earlier disabling: whichever of
            // the two ends last gives the focus back.
            place->moments.append(moment);
            moment->places.append(place);
        }
        for (QWidget *w : widgets)
            w->setEnabled(false);
        for (const QPointer<Place> &place : std::as_const(moment->places))
            if (place)
                place->left = place->window()->focusWidget();
        return;
    }

    for (QWidget *w : widgets)
        w->setEnabled(true);
    Moment *moment = momentKeptWith(first);
    if (!moment)
        return;
    const QList<QPointer<Place>> places = moment->places;
    delete moment;
    for (const QPointer<Place> &place : places) {
        if (!place)
            continue;
        QWidget *const window = place->window();
        QWidget *const now = window->focusWidget();
        // Gone, moved to another window, or the focus put elsewhere by the user meanwhile: left as it is.
        if (!place->had || place->had->window() != window || (now && now != place->left)) {
            delete place;
            continue;
        }
        if (place->had->isEnabled() && place->had->isVisibleTo(window)) {
            place->had->setFocus(Qt::OtherFocusReason);
            delete place;
            continue;
        }
        // Disabled or hidden by other means: not ours to wait for.
        if (!place->held()) {
            delete place;
            continue;
        }
        // Still held by another disabling under way, which gives it back as it ends; meanwhile the window,
        // enabled again, has the focus where a lone disabling of that control leaves it.
        if (!now && window->isEnabled())
            handOn(place);
        place->left = window->focusWidget();
    }
}

} // namespace focusReturn

void setEnabledKeepingFocus(const QList<QWidget *> &widgets, bool on)
{
    focusReturn::setEnabled(widgets, on);
}
