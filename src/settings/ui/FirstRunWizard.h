#pragma once
#include "settings/FirstRunSetup.h"
#include "settings/ui/SetupPrompts.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QLocale>

#include <functional>

class AppCore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// "Quillon II New Installation Setup": the first start's wizard. Page 0 welcomes, page 1 takes the first
// member account, page 2 the way the computer connects (and a dial-up entry), page 3 shows the site of
// the locale will store and runs a connection and sign-in test; Finish stores everything
// (FirstRunSetup::finish) and shows page 4, whose Exit closes the wizard (Finish without an account,
// once the user has said they wish to exit, closes it at once). The test asks the program's own
// connection check (GetConStatusAlt); Finish registers the browsers' entry for the profile the program
// runs on (MenuExt::Register_Menu_Ext). Nothing is stored before
// Finish but the test's account (kept after a sign-in that succeeded) and the dial-up entry chosen.
class FirstRunWizard : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TestPauseMs = 2000; // each of the test's two pauses

    FirstRunWizard(AppCore &core, SetupPrompts *prompts = nullptr, QWidget *parent = nullptr);

    // The user locale the site comes from (the system's by default); the page 3 labels follow it.
    void setLocale(const QLocale &locale);
    void setTestPauseMs(int ms) { m_pauseMs = ms; }
    // The browsers' host Finish registers: the one beside the program (MenuExt::installedHost) unless
    // another is given, as by a test whose build lies where no browsers' entry may point.
    void setBrowserHost(const QString &path) { m_browserHost = path; }

    int page() const { return m_page; }
    static QString pageText(int page);
    static const QString ConnectionFailureText;
    static const QString SignInFailureText;
    // Under the site and the time zone on page 3: where each is changed.
    static const QString SiteHint;
    static const QString ZoneHint;

    QLineEdit *UsersIDbox() const { return m_id; }
    QLineEdit *UsersPassBox() const { return m_pass; }
    QLineEdit *UsersConfirmBox() const { return m_confirm; }
    QLabel *confirmLabel() const { return m_confirmLabel; }
    quint32 confirmColour() const { return m_confirmColour; }
    QRadioButton *ADType(int i) const { return m_types[i]; }
    QComboBox *DUNConBox() const { return m_dun; }
    QLabel *labCountry() const { return m_country; }
    QLabel *TZoneLab() const { return m_zone; }
    QLabel *Setup(int page) const { return m_texts[page]; }
    QPushButton *cmdTest() const { return m_test; }
    QPushButton *BackBtn() const { return m_back; }
    QPushButton *NextBtn() const { return m_next; }
    QPushButton *Finish() const { return m_finish; }
    // What Finish stored (after Finish).
    const FirstRunSetup::Finished &finished() const { return m_finished; }

    void NextBtn_Click();
    void BackBtn_Click();
    QCoro::Task<> cmdTest_Click();
    void Finish_Click();

private:
    bool CheckPass();
    // The dial-up entries into the list once the connection manager has listed them, and the one shown
    // stored as the choice.
    QCoro::Task<> fillEntries();
    void showPage();
    void appendLog(const QString &line);

    AppCore &m_core;
    SetupPrompts m_defaultPrompts;
    SetupPrompts &m_prompts;
    QLocale m_locale = QLocale::system();
    int m_pauseMs = TestPauseMs;
    QString m_browserHost;
    int m_page = 0;
    int m_connection = FirstRunSetup::DslOrCable;
    quint32 m_confirmColour = 0;
    bool m_done = false;
    FirstRunSetup::Finished m_finished;

    QStackedWidget *m_steps;
    QLabel *m_texts[5];
    QLineEdit *m_id;
    QLineEdit *m_pass;
    QLineEdit *m_confirm;
    QLabel *m_confirmLabel;
    QRadioButton *m_types[3];
    QLabel *m_dunLabel;
    QComboBox *m_dun;
    QLabel *m_country;
    QLabel *m_zone;
    QPushButton *m_test;
    QPushButton *m_back;
    QPushButton *m_next;
    QPushButton *m_finish;
};
