/*
 * Builds the About box as one centred column: the logo, loaded from the shared files, with three
 * text lines under it. Every time the box is shown it is put on top. Any mouse press or key press
 * accepts the box. The logo and labels let mouse clicks pass through to the dialog, so a click
 * anywhere closes it.
 */
#include "shell/ui/AboutBox.h"

#include "common/Paths.h"
#include "common/Version.h"
#include "common/ui/WindowHelpers.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

AboutBox::AboutBox(const Paths &paths, const QString &installed, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Product::Name);
    setObjectName(QStringLiteral("Splash"));
    auto *layout = new QVBoxLayout(this);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("QLIILogo"));
    logo->setPixmap(QPixmap(paths.share(QStringLiteral("Help/ql2splash.gif"))));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    // The order here is the order on screen: version, description, then the installed text passed
    // in by the caller.
    const QString texts[3] = {QStringLiteral("Version ") + Product::Version,
                              QStringLiteral("A desktop auction sniper. Bids are placed at the moment you choose."),
                              QStringLiteral("Installed ") + installed};
    for (const QString &text : texts) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("SplashLab"));
        label->setAlignment(Qt::AlignCenter);
        // Clicks on a label close the box like clicks on the window.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    // The logo lets clicks through too, so a click on the picture also reaches mousePressEvent and
    // closes the box.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // This runs after the base class has shown the window, and on every show, so the box is raised
    // each time it is opened again.
    Set_Topmost(this, true);
}

void AboutBox::mousePressEvent(QMouseEvent *)
{
    accept();
}

void AboutBox::keyPressEvent(QKeyEvent *)
{
    accept();
}
