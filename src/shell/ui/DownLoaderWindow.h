#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class UpdateDownload;

// The download window "Quillon II Updater": the update's description, then the progress of each file,
// with Update and Cancel. The work is UpdateDownload's; this shows what it announces. Modeless, and
// deletes itself when it closes.
class DownLoaderWindow : public QDialog
{
    Q_OBJECT
public:
    DownLoaderWindow(UpdateDownload &download, QWidget *parent = nullptr);

    QLabel *DLtxt() const { return m_text; }
    QProgressBar *DLProgress() const { return m_progress; }
    QLabel *labPercent() const { return m_percent; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *CancelDL() const { return m_cancel; }

private:
    void Update_Click();
    // The description, the bar and the percentage as the window opens.
    void showDescription();

    UpdateDownload &m_download;
    QLabel *m_text = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_cancel = nullptr;
};
