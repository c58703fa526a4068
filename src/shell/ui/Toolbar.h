#pragma once
#include <QString>
#include <QToolBar>
#include <QVector>

class QAction;

// The main window's toolbar "Toolbar1": fourteen buttons (four of them separators) addressed by index
// 1 to 14 or by key. A click is reported with the button's key.
class Toolbar : public QToolBar
{
    Q_OBJECT
public:
    explicit Toolbar(QWidget *parent = nullptr);

    // Button 1..14 (separators included); nullptr outside.
    QAction *button(int index) const;
    // The button with this key; nullptr for none.
    QAction *button(const QString &key) const;
    static QString keyOf(const QAction *action);

    void setTooltip(int index, const QString &text);

signals:
    void ButtonClick(const QString &Key);

private:
    QVector<QAction *> m_buttons;
};
