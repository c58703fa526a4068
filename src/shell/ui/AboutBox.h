#pragma once
#include <QDialog>

struct Paths;

// The About box: the program's picture ("Help/ql2splash.gif" among the shipped files; none when it is
// missing), its version, a notice line and the installation date. A click anywhere or any key closes it.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    AboutBox(const Paths &paths, const QString &installed, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
