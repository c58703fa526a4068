#pragma once
#include "engine/BidSetup.h"
#include "common/BusyFlag.h"
#include "engine/BidValidation.h"

#include <QDialog>

class BidPlacement;
class ItemList;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
struct AppState;

// The message boxes of the bid set-up dialog. The default shows them as modal boxes above all
// windows; tests put in their own so nothing waits for a click.
class BidFormPrompts
{
public:
    virtual ~BidFormPrompts() = default;
    // A box with OK.
    virtual void message(QWidget *parent, const BidNotice &notice);
    // A question with Yes and No, Yes the default unless the notice makes it No; true for Yes.
    virtual bool askYesNo(QWidget *parent, const BidNotice &notice);
};

// "Quillon II Bid Setup": the modal dialog in which the user sets up, changes or cancels the snipe of
// the selected items (maximum bid, quantity, lead time, IntelliBid, auto-dial, result mail, shutdown),
// or validates and places the bid of the current item at once (manual mode, one item only).
//
// Open it with exec() for the grid selection. While it is open AppState::BidFormOpen is set; it is
// cleared on every way out (Exit, Enter Bid, Cancel Bid, Place Bid, Esc, the window manager's close).
// The dialog is application-modal, so the main window takes no input meanwhile, while the window's
// timers keep running and may write into it:
//  - the one-second tick: setTimeRemaining("Time Remaining: " + text);
//  - the selected-item refresh: setBidFormLabels("Minimum Bid: ...", "High Bid: ...");
//  - a validation (also one the scheduler runs): the validation's bid-form signals, which the dialog
//    takes from the context's validation while it is open.
// Records are written only by its buttons, found again by the item numbers captured at opening.
class BidForm : public QDialog
{
    Q_OBJECT
public:
    struct Context
    {
        AppState &state;
        ItemList &items;
        BidValidation *validation = nullptr; // the manual mode's exchanges; without them its buttons
        BidPlacement *placement = nullptr;   // check and refuse but send nothing
        bool RemoteAcctOK = false;           // the mail account is complete: the e-mail box can be ticked
        quint32 ColorGrid = 16777215;        // background of the input boxes (Windows colour value)
    };

    BidForm(const Context &context, BidSetup::Selection selection, QWidget *parent = nullptr);
    ~BidForm() override;

    // nullptr: the default boxes.
    void setPrompts(BidFormPrompts *prompts) { m_prompts = prompts; }
    const BidSetup &setup() const { return m_setup; }
    // The lead time the dialog holds, in seconds.
    qint64 leadSecs() const { return m_lead.secs(); }
    // True while the manual panel is shown.
    bool manualMode() const { return m_manual; }
    // A manual exchange (validation or placement) runs.
    bool busy() const { return m_busy; }

public slots:
    // The outcome of a validation while the dialog is open.
    void bidFormValidated(double elapsedSecs);
    void bidFormNotValidated(double elapsedSecs, const QString &minBid);
    // Leaves as Exit does (Esc and the window manager's close come here): nothing stored.
    void reject() override;
    // The remaining-time label's whole text.
    void setTimeRemaining(const QString &text);
    // The minimum-bid and high-bid labels' whole texts.
    void setBidFormLabels(const QString &minBid, const QString &highBid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void buildWidgets();
    void Form_Load(bool RemoteAcctOK, quint32 ColorGrid);
    void DisplayBidTime(qint64 BT);
    // The lead time into its box, the caret kept where it was.
    void showLead();
    // Puts an amount into MaxBidAmt whole, widening the box's limit when it is longer.
    void setMaxBidText(const QString &amount);
    BidSetup::Entry entry() const;
    void showIndicator(int index);
    BidFormPrompts &prompts();

    void BidTime_Click();
    void BidTime_Edited(const QString &text);
    void VScroll1_Change(int value);
    void MinBidLab_Click();
    void ManBid_Click();
    void OKBid_Click();
    void CancelBid_Click();
    QCoro::Task<> ValidateBid_Click();
    QCoro::Task<> PlaceBid_Click();
    void Exit_Click();

    static constexpr int kMaxBidChars = 10; // what the amount box takes as typed

    AppState &m_state;
    BidSetup m_setup;
    BidFormPrompts m_defaultPrompts;
    BidFormPrompts *m_prompts = nullptr;
    LeadTime m_lead;
    int CaretPos = 7;
    bool m_showingLead = false;
    bool m_manual = false;
    BusyState m_busy = false; // a manual exchange runs: the other buttons wait for it
    bool m_centred = false;

    QLabel *ItemInfoLab = nullptr;
    QLabel *AucEndsLab = nullptr;
    QLabel *TimeRemainLab = nullptr;
    QLabel *HibidLab = nullptr;
    QLabel *MinBidLab = nullptr;
    QLineEdit *MaxBidAmt = nullptr;
    QLineEdit *ItemQtyBox = nullptr;
    QWidget *RegBidDisplay = nullptr;
    QLineEdit *BidTime = nullptr;
    QScrollBar *VScroll1 = nullptr;
    QCheckBox *IBOpt = nullptr;
    QCheckBox *AutoDial = nullptr;
    QCheckBox *chkEmailOpt = nullptr;
    QCheckBox *chkShutDnOpt = nullptr;
    QPushButton *OKBid = nullptr;
    QWidget *SnipeBidDisplay = nullptr;
    QPushButton *ValidateBid = nullptr;
    QPushButton *PlaceBid = nullptr;
    QCheckBox *AutoInc = nullptr;
    QFrame *ValStatusBox[3] = {};
    QLabel *ValStatusLab[3] = {};
    QLabel *ElaspedTime = nullptr;
    QPushButton *ManBid = nullptr;
    QPushButton *CancelBid = nullptr;
    QPushButton *Exit = nullptr;
};
