#include "shell/ui/DownLoaderWindow.h"

#include "shell/UpdateDownload.h"

#include "common/ui/FocusReturn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

DownLoaderWindow::DownLoaderWindow(UpdateDownload &download, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_download(download)
{
    setWindowTitle(QStringLiteral("Quillon II Updater"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_percent = new QLabel(this);
    showDescription();
    m_update = new QPushButton(QStringLiteral("Update"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_progress, 1);
    bar->addWidget(m_percent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_update);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(bar);
    layout->addLayout(buttons);

    connect(m_update, &QPushButton::clicked, this, &DownLoaderWindow::Update_Click);
    connect(m_cancel, &QPushButton::clicked, &download, &UpdateDownload::CancelDL_Click);
    connect(&download, &UpdateDownload::progress, this, [this](int percent, const QString &text) {
        m_progress->setValue(qBound(0, percent, 100));
        m_percent->setText(QString::number(qBound(0, percent, 100)) + QLatin1Char('%'));
        if (!text.isEmpty())
            m_text->setText(text);
    });
    // Announced from the main loop once the transfer is over; the window may go while the box is up, and
    // the box with it.
    connect(&download, &UpdateDownload::errorBox, this, [this](const QString &title, const QString &text) {
        const QPointer<QMessageBox> box =
            new QMessageBox(QMessageBox::Critical, title.isEmpty() ? QStringLiteral("Quillon II") : title, text,
                            QMessageBox::Ok, this);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->exec();
        delete box.data();
    });
    connect(&download, &UpdateDownload::closeRequested, this, &QWidget::close);
}

void DownLoaderWindow::showDescription()
{
    m_progress->setValue(0);
    m_percent->setText(QStringLiteral("0%"));
    m_text->setText(m_download.description());
}

void DownLoaderWindow::Update_Click()
{
    // Disabled, Update hands the focus on to Cancel: a Return meant to try again after a failure would
    // close the window. It takes the focus back when it is enabled again.
    setEnabledKeepingFocus(m_update, false);
    QCoro::connect(m_download.Update_Click(), this, [this](UpdateDownload::Outcome outcome) {
        // A failed refresh of the updater is the one end that leaves the window open (the others close it
        // or end the run): the window is as it opened, and Update may be tried again.
        if (outcome == UpdateDownload::Outcome::UpdaterRefreshFailed) {
            showDescription();
            setEnabledKeepingFocus(m_update, true);
        }
    });
}
