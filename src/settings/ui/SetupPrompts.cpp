/*
 * Implements the default prompts with Qt's own dialogs. Messages and Yes/No questions are
 * application-modal QMessageBoxes. The password, colour and file pickers use Qt's static dialogs,
 * and programs and help pages go to QProcess and QDesktopServices.
 */
#include "settings/ui/SetupPrompts.h"

#include "common/Version.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

void SetupPrompts::message(QWidget *parent, const QString &text, const QString &title, Icon icon)
{
    // Only Icon::Exclamation gets the warning icon. An empty title falls back to Product::Name.
    QMessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? Product::Name : title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool SetupPrompts::askYesNo(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // With No as the default button, pressing Return alone answers No.
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

QString SetupPrompts::askPassword(QWidget *parent, const QString &prompt, const QString &title)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Password, {}, &ok);
    // A cancelled box and an accepted empty entry both come back as "", so callers treat the two
    // alike.
    return ok ? text : QString();
}

std::optional<QColor> SetupPrompts::chooseColour(QWidget *parent, const QColor &current)
{
    const QColor c = QColorDialog::getColor(current, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

QString SetupPrompts::chooseProgram(QWidget *parent, const QString &current)
{
    // With no current program, the dialog opens in /usr/bin.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Locate Alternate Browser"),
                                        current.isEmpty() ? QStringLiteral("/usr/bin") : current,
                                        QStringLiteral("All Files (*)"));
}

bool SetupPrompts::startProgram(const QString &path)
{
    return QProcess::startDetached(path, {});
}

void SetupPrompts::openHelp(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
