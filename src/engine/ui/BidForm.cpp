/*
 * Builds and runs the modal bid set-up dialog. The constructor builds the widgets, fills them from
 * BidSetup::Form_Load and filters every child's keys and clicks. Each button hands entry(), the
 * boxes' current contents, to the matching BidSetup step and closes with done() unless the step
 * refuses. The lead time lives in m_lead and is changed by typing, by the arrow keys or by the
 * spin bar, then shown again through showLead. While a validation or placement is awaited, m_busy
 * makes the other buttons, mode switch and Esc do nothing.
 */
#include "engine/ui/BidForm.h"

#include "common/AppState.h"
#include "common/Version.h"
#include "common/ui/WindowHelpers.h"
#include "itemlist/ui/ItemGridModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The spin's resting value, with room for arrow clicks on both sides.
constexpr int kSpinRest = 15000;

QMessageBox::Icon boxIcon(BidNotice::Icon icon)
{
    // Icon::None, and any value not listed, falls through to NoIcon.
    switch (icon) {
    case BidNotice::Icon::Critical:
        return QMessageBox::Critical;
    case BidNotice::Icon::Question:
        return QMessageBox::Question;
    case BidNotice::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Returns the standard button exec() reports. An empty title becomes the product name, and
// NoButton leaves the default button to Qt.
int showBox(QWidget *parent, const BidNotice &notice, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(boxIcon(notice.icon), notice.title.isEmpty() ? Product::Name : notice.title, notice.text, buttons,
                    parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Only OKBid is made the default below, so a focused button does not take over Return.
    b->setAutoDefault(false);
    return b;
}

QCheckBox *checkBox(const QString &name, const QString &text, QWidget *parent)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

} // namespace

void BidFormPrompts::message(QWidget *parent, const BidNotice &notice)
{
    showBox(parent, notice, QMessageBox::Ok);
}

bool BidFormPrompts::askYesNo(QWidget *parent, const BidNotice &notice)
{
    // True only for Yes; defaultNo decides which button Return presses.
    return showBox(parent, notice, QMessageBox::Yes | QMessageBox::No,
                   notice.defaultNo ? QMessageBox::No : QMessageBox::Yes)
           == QMessageBox::Yes;
}

BidForm::BidForm(const Context &context, BidSetup::Selection selection, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_state(context.state),
      m_setup(context.state, context.items, std::move(selection))
{
    setObjectName(QStringLiteral("BidForm"));
    setWindowTitle(BidSetupText::Caption);
    setModal(true);
    setMouseTracking(true);
    m_setup.setBidding(context.validation, context.placement);
    // A validation that runs meanwhile (the scheduler's too) reports into the dialog.
    if (context.validation) {
        connect(context.validation, &BidValidation::bidFormValidated, this, &BidForm::bidFormValidated);
        connect(context.validation, &BidValidation::bidFormNotValidated, this, &BidForm::bidFormNotValidated);
    }
    // Form_Load writes into the widgets, so they must exist first.
    buildWidgets();
    Form_Load(context.RemoteAcctOK, context.ColorGrid);
    // Ctrl+Shift with a key reaches the dialog whichever control has the focus.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

BidForm::~BidForm()
{
    // However the dialog went, it is no longer open.
    m_state.BidFormOpen = false;
    // The boxes go with the dialog's base, after this form: the focus leaving one then must not reach
    // the form's own handlers.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

BidFormPrompts &BidForm::prompts()
{
    // Without a set of prompts from setPrompts, the built-in modal boxes are used.
    return m_prompts ? *m_prompts : m_defaultPrompts;
}

void BidForm::buildWidgets()
{
    auto *top = new QVBoxLayout(this);
    // The dialog takes the layout's own size and cannot be resized; it follows the size when the
    // panels are swapped.
    top->setSizeConstraint(QLayout::SetFixedSize);

    ItemInfoLab = label(QStringLiteral("ItemInfoLab"), QStringLiteral("Item Info"), this);
    ItemInfoLab->setWordWrap(true);
    ItemInfoLab->setMinimumWidth(360);
    AucEndsLab = label(QStringLiteral("AucEndsLab"), QStringLiteral("Auction Ends"), this);
    TimeRemainLab = label(QStringLiteral("TimeRemainLab"), QStringLiteral("Time Remaining"), this);
    HibidLab = label(QStringLiteral("HibidLab"), QStringLiteral("High Bid:"), this);
    MinBidLab = label(QStringLiteral("MinBidLab"), QStringLiteral("Minimum Bid:"), this);
    MinBidLab->setToolTip(QStringLiteral("Click Me to Enter Minimum Bid Amount"));
    MinBidLab->setCursor(Qt::PointingHandCursor);
    for (QLabel *l : {ItemInfoLab, AucEndsLab, TimeRemainLab, HibidLab, MinBidLab})
        top->addWidget(l);

    auto *boxes = new QGridLayout;
    MaxBidAmt = new QLineEdit(this);
    MaxBidAmt->setObjectName(QStringLiteral("MaxBidAmt"));
    MaxBidAmt->setAlignment(Qt::AlignCenter);
    MaxBidAmt->setMaxLength(kMaxBidChars);
    ItemQtyBox = new QLineEdit(QStringLiteral("1"), this);
    ItemQtyBox->setObjectName(QStringLiteral("ItemQtyBox"));
    ItemQtyBox->setAlignment(Qt::AlignCenter);
    ItemQtyBox->setMaxLength(2);
    boxes->addWidget(label(QStringLiteral("Label3"), QStringLiteral("Your Maximum Bid:"), this), 0, 0);
    boxes->addWidget(MaxBidAmt, 0, 1);
    boxes->addWidget(label(QStringLiteral("Label1"), QStringLiteral("Item Quantity:"), this), 1, 0);
    boxes->addWidget(ItemQtyBox, 1, 1);
    top->addLayout(boxes);

    // The snipe panel and the manual panel take the same place; one of them is shown.
    auto *panels = new QGridLayout;
    RegBidDisplay = new QWidget(this);
    RegBidDisplay->setObjectName(QStringLiteral("RegBidDisplay"));
    {
        auto *v = new QVBoxLayout(RegBidDisplay);
        v->setContentsMargins(0, 0, 0, 0);
        auto *t = new QGridLayout;
        auto *parts = new QHBoxLayout;
        parts->addWidget(label(QStringLiteral("Label2"), QStringLiteral("Hours"), RegBidDisplay));
        parts->addWidget(label(QStringLiteral("Label6"), QStringLiteral("Mins"), RegBidDisplay));
        parts->addWidget(label(QStringLiteral("Label7"), QStringLiteral("Secs"), RegBidDisplay));
        t->addLayout(parts, 0, 1);
        t->addWidget(label(QStringLiteral("Label4"), QStringLiteral("Place Bid "), RegBidDisplay), 1, 0);
        BidTime = new QLineEdit(QStringLiteral("00:00:00"), RegBidDisplay);
        BidTime->setObjectName(QStringLiteral("BidTime"));
        BidTime->setAlignment(Qt::AlignCenter);
        // Wide enough for a lead time with three-digit hours, plus room for the frame.
        BidTime->setMinimumWidth(BidTime->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00")) + 16);
        t->addWidget(BidTime, 1, 1);
        VScroll1 = new QScrollBar(Qt::Vertical, RegBidDisplay);
        VScroll1->setObjectName(QStringLiteral("VScroll1"));
        VScroll1->setRange(0, 2 * kSpinRest);
        VScroll1->setValue(kSpinRest);
        // The spin bar stands as tall as the box it steps, so only its two arrows show.
        VScroll1->setFixedHeight(BidTime->sizeHint().height());
        t->addWidget(VScroll1, 1, 2);
        t->addWidget(label(QStringLiteral("Label5"), QStringLiteral("Before Auction Ends"), RegBidDisplay), 1, 3);
        v->addLayout(t);
        IBOpt = checkBox(QStringLiteral("IBOpt"), QStringLiteral("Use IntelliBid"), RegBidDisplay);
        AutoDial = checkBox(QStringLiteral("AutoDial"), QStringLiteral("Auto Dial Before Placing This Bid"), RegBidDisplay);
        chkEmailOpt = checkBox(QStringLiteral("chkEmailOpt"), QStringLiteral("Send Email Notification"), RegBidDisplay);
        chkShutDnOpt =
            checkBox(QStringLiteral("chkShutDnOpt"), QStringLiteral("Shutdown Computer After Bid"), RegBidDisplay);
        for (QCheckBox *c : {IBOpt, AutoDial, chkEmailOpt, chkShutDnOpt})
            v->addWidget(c);
        OKBid = button(QStringLiteral("OKBid"), QStringLiteral("Enter Bid"), RegBidDisplay);
        // Return enters the bid from any box of the snipe panel; Esc leaves as Exit does (reject()).
        OKBid->setDefault(true);
        v->addWidget(OKBid);
    }
    SnipeBidDisplay = new QWidget(this);
    SnipeBidDisplay->setObjectName(QStringLiteral("SnipeBidDisplay"));
    {
        auto *v = new QVBoxLayout(SnipeBidDisplay);
        v->setContentsMargins(0, 0, 0, 0);
        auto *b = new QHBoxLayout;
        ValidateBid = button(QStringLiteral("ValidateBid"), QStringLiteral("Validate Bid"), SnipeBidDisplay);
        PlaceBid = button(QStringLiteral("PlaceBid"), QStringLiteral("Place Bid"), SnipeBidDisplay);
        b->addWidget(ValidateBid);
        b->addWidget(PlaceBid);
        v->addLayout(b);
        AutoInc = checkBox(QStringLiteral("AutoInc"), QStringLiteral("Auto Insert Minimum on Low Bid"), SnipeBidDisplay);
        v->addWidget(AutoInc);
        // Index 0 is yellow for in progress, 1 green for validated and 2 red for not validated;
        // showIndicator picks the index.
        static const char *const texts[3] = {"Bid Validation in Progress", "Bid Validated", "Bid NOT Validated"};
        static const Qt::GlobalColor colors[3] = {Qt::yellow, Qt::green, Qt::red};
        for (int k = 0; k < 3; ++k) {
            auto *row = new QHBoxLayout;
            ValStatusBox[k] = new QFrame(SnipeBidDisplay);
            ValStatusBox[k]->setObjectName(QStringLiteral("ValStatusBox%1").arg(k));
            ValStatusBox[k]->setFrameShape(QFrame::Box);
            ValStatusBox[k]->setFixedSize(14, 14);
            ValStatusBox[k]->setAutoFillBackground(true);
            QPalette p = ValStatusBox[k]->palette();
            p.setColor(QPalette::Window, colors[k]);
            ValStatusBox[k]->setPalette(p);
            ValStatusLab[k] = label(QStringLiteral("ValStatusLab%1").arg(k), QString::fromLatin1(texts[k]), SnipeBidDisplay);
            row->addWidget(ValStatusBox[k]);
            row->addWidget(ValStatusLab[k]);
            row->addStretch();
            v->addLayout(row);
        }
        ElaspedTime = label(QStringLiteral("ElaspedTime"), QStringLiteral("Time:"), SnipeBidDisplay);
        v->addWidget(ElaspedTime);
    }
    panels->addWidget(RegBidDisplay, 0, 0);
    panels->addWidget(SnipeBidDisplay, 0, 0);
    top->addLayout(panels);

    auto *buttons = new QHBoxLayout;
    ManBid = button(QStringLiteral("ManBid"), QStringLiteral("Manual Mode"), this);
    CancelBid = button(QStringLiteral("CancelBid"), QStringLiteral("Cancel Bid"), this);
    Exit = button(QStringLiteral("Exit"), QStringLiteral("Exit"), this);
    for (QPushButton *b : {ManBid, CancelBid, Exit})
        buttons->addWidget(b);
    top->addLayout(buttons);

    // Every opening starts from these states.
    SnipeBidDisplay->setVisible(false);
    showIndicator(2);

    connect(VScroll1, &QScrollBar::valueChanged, this, &BidForm::VScroll1_Change);
    connect(BidTime, &QLineEdit::textEdited, this, &BidForm::BidTime_Edited);
    // What the user typed is shown as it counts once they leave the box or press Return.
    connect(BidTime, &QLineEdit::editingFinished, this, [this] { showLead(); });
    // Caret moves made by showLead, or made while the box lacks focus, are not the user's and
    // leave CaretPos as it was.
    connect(BidTime, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        if (!m_showingLead && BidTime->hasFocus())
            CaretPos = now;
    });
    connect(ManBid, &QPushButton::clicked, this, &BidForm::ManBid_Click);
    connect(OKBid, &QPushButton::clicked, this, &BidForm::OKBid_Click);
    connect(CancelBid, &QPushButton::clicked, this, &BidForm::CancelBid_Click);
    connect(ValidateBid, &QPushButton::clicked, this, &BidForm::ValidateBid_Click);
    connect(PlaceBid, &QPushButton::clicked, this, &BidForm::PlaceBid_Click);
    connect(Exit, &QPushButton::clicked, this, &BidForm::Exit_Click);
}

void BidForm::Form_Load(bool RemoteAcctOK, quint32 ColorGrid)
{
    const BidSetup::Opening o = m_setup.Form_Load(RemoteAcctOK);
    ItemInfoLab->setText(o.ItemInfoLab);
    AucEndsLab->setText(o.AucEndsLab);
    MinBidLab->setText(o.MinBidLab);
    HibidLab->setText(o.HibidLab);
    // Several items: the single-item labels are hidden and manual mode cannot be reached, since it
    // works on one item only.
    if (o.several) {
        TimeRemainLab->setVisible(false);
        AucEndsLab->setVisible(false);
        MinBidLab->setVisible(false);
        ManBid->setEnabled(false);
    }
    VScroll1->setValue(kSpinRest);

    setMaxBidText(o.MaxBidAmt);
    IBOpt->setChecked(o.IBOpt);
    chkEmailOpt->setChecked(o.chkEmailOpt);
    chkShutDnOpt->setChecked(o.chkShutDnOpt);
    DisplayBidTime(o.leadSecs);
    ItemQtyBox->setText(o.ItemQtyBox);
    AutoDial->setChecked(o.AutoDial);
    AutoDial->setEnabled(o.autoDialEnabled);
    chkEmailOpt->setEnabled(o.emailEnabled);

    // Position 7 is the last seconds digit of "hh:mm:ss", so the spin steps seconds until the user
    // clicks elsewhere.
    CaretPos = 7;
    for (QLineEdit *e : {MaxBidAmt, ItemQtyBox, BidTime})
        setUserBase(e, ItemGridModel::windowsColor(ColorGrid));
}

void BidForm::setMaxBidText(const QString &amount)
{
    // The box takes ten characters as typed, but an amount put into it (the stored maximum, the
    // site's least bid) is never cut: Enter Bid would store the cut amount as the maximum.
    MaxBidAmt->setMaxLength(qMax(kMaxBidChars, int(amount.size())));
    MaxBidAmt->setText(amount);
}

void BidForm::DisplayBidTime(qint64 BT)
{
    m_lead = LeadTime::fromSecs(BT);
    showLead();
}

void BidForm::showLead()
{
    const QString text = m_lead.text();
    // m_showingLead stays true until this returns, so the caret moves caused by setInputMask and
    // setText are not taken as the user's.
    const QScopedValueRollback guard(m_showingLead, true);
    // Typing overwrites the digits in place and steps over the colons; a lead time of a hundred
    // hours or more (only from a stored value) is shown without the mask, which would cut it.
    BidTime->setInputMask(text.size() == 8 ? QStringLiteral("99:99:99") : QString());
    BidTime->setText(text);
    // The caret goes back where the user had it, clamped to the new text's length.
    BidTime->setCursorPosition(qBound(0, CaretPos, int(text.size())));
}

void BidForm::BidTime_Edited(const QString &text)
{
    // Each part as typed, a blank one as 0; minutes and seconds past 59 carry into the next part.
    const QStringList parts = text.split(QLatin1Char(':'));
    // Anything but three parts, or a part that is not a number of 0 or more, leaves m_lead as it
    // was. "01:30:00" gives ((0·60+1)·60+30)·60 = 5400 seconds; "1:75:00" gives 135 minutes, 8100
    // seconds.
    if (parts.size() != 3)
        return;
    qint64 secs = 0;
    for (const QString &part : parts) {
        // The input mask shows an untyped place as a blank, so a part left blank trims to empty
        // and counts as 0.
        const QString digits = part.trimmed();
        bool ok = digits.isEmpty();
        const qint64 value = ok ? 0 : digits.toLongLong(&ok);
        if (!ok || value < 0)
            return;
        secs = secs * 60 + value;
    }
    m_lead = LeadTime::fromSecs(secs);
}

BidSetup::Entry BidForm::entry() const
{
    BidSetup::Entry e;
    e.MaxBidAmt = MaxBidAmt->text();
    e.ItemQtyBox = ItemQtyBox->text();
    e.leadSecs = m_lead.secs();
    e.IBOpt = IBOpt->isChecked();
    e.AutoDial = AutoDial->isChecked();
    // Whether auto-dial can be ticked goes along too, as Ctrl+Shift may have enabled it.
    e.autoDialEnabled = AutoDial->isEnabled();
    e.chkEmailOpt = chkEmailOpt->isChecked();
    e.chkShutDnOpt = chkShutDnOpt->isChecked();
    return e;
}

void BidForm::showIndicator(int index)
{
    // Shows only the row at index; any index outside 0 to 2 hides all three.
    for (int k = 0; k < 3; ++k) {
        ValStatusBox[k]->setVisible(k == index);
        ValStatusLab[k]->setVisible(k == index);
    }
}

// ---- Written from outside ----

void BidForm::setTimeRemaining(const QString &text)
{
    TimeRemainLab->setText(text);
}

void BidForm::setBidFormLabels(const QString &minBid, const QString &highBid)
{
    MinBidLab->setText(minBid);
    HibidLab->setText(highBid);
}

void BidForm::bidFormValidated(double elapsedSecs)
{
    // In auto mode the validation panel is hidden, so a success changes nothing shown.
    if (!m_manual)
        return;
    showIndicator(1);
    ElaspedTime->setText(elapsedTimeText(elapsedSecs));
}

void BidForm::bidFormNotValidated(double elapsedSecs, const QString &minBid)
{
    // Even in auto mode the site's least bid is shown in the label.
    if (!m_manual) {
        MinBidLab->setText(BidSetupText::MinBidPrefix + minBid);
        return;
    }
    showIndicator(2);
    ElaspedTime->setText(elapsedTimeText(elapsedSecs));
    if (AutoInc->isChecked()) {
        // With AutoInc ticked the least bid replaces the maximum, and the label then shows the
        // box's text, which is that same amount.
        setMaxBidText(minBid);
        MinBidLab->setText(BidSetupText::MinBidPrefix + MaxBidAmt->text());
    } else {
        MinBidLab->setText(BidSetupText::MinBidPrefix + minBid);
    }
}

// ---- Events ----

bool BidForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Once enabled this way, AutoDial stays enabled for the rest of the dialog.
        if ((mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier) && !AutoDial->isEnabled())
            AutoDial->setEnabled(true);
        // The arrow keys in the lead-time box step the part under the caret, as the spin's arrows do.
        if (watched == BidTime && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            CaretPos = BidTime->cursorPosition();
            m_lead.spin(CaretPos, key->key() == Qt::Key_Up);
            showLead();
            // The key is taken here, so the box does not also move its caret.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // On release the click has already placed the caret, so BidTime_Click reads where it
        // landed.
        if (watched == BidTime)
            BidTime_Click();
        else if (watched == MinBidLab)
            MinBidLab_Click();
    }
    // Every other event goes on to the watched widget as usual.
    return QDialog::eventFilter(watched, event);
}

void BidForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred only on the first showing; later showings keep where the user put the dialog.
    if (m_centred)
        return;
    m_centred = true;
    if (QScreen *s = screen()) {
        // adjustSize first, so the rect used for centring is the dialog's final size.
        adjustSize();
        move(s->availableGeometry().center() - rect().center());
    }
}

void BidForm::mouseMoveEvent(QMouseEvent *event)
{
    // A busy pointer left by work elsewhere does not stay over the dialog.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::mouseMoveEvent(event);
}

void BidForm::reject()
{
    // Esc and the window manager's close leave as Exit does: nothing stored. While a manual exchange
    // runs the dialog waits for its answer, as its buttons do.
    if (m_busy)
        return;
    // Exit_Click ends with done(), not reject(), so this does not come back here.
    Exit_Click();
}

// ---- Controls ----

void BidForm::BidTime_Click()
{
    CaretPos = BidTime->cursorPosition();
}

void BidForm::VScroll1_Change(int value)
{
    // Putting the bar back at the middle below calls this again, and it returns here.
    if (value == kSpinRest)
        return;
    // The upper arrow lowers the value.
    m_lead.spin(CaretPos, value < kSpinRest);
    showLead();
    VScroll1->setValue(kSpinRest);
}

void BidForm::MinBidLab_Click()
{
    // With no least bid to offer, the box is left as it is.
    if (const std::optional<QString> m = m_setup.minBidForBox())
        setMaxBidText(*m);
}

void BidForm::ManBid_Click()
{
    // The mode cannot change while a manual exchange is being awaited.
    if (m_busy)
        return;
    m_manual = !m_manual;
    RegBidDisplay->setVisible(!m_manual);
    SnipeBidDisplay->setVisible(m_manual);
    ManBid->setText(m_manual ? QStringLiteral("Auto Mode") : QStringLiteral("Manual Mode"));
}

void BidForm::OKBid_Click()
{
    if (m_busy)
        return;
    // A Yes ticks the box, so the dialog shows the answer that was given.
    const auto askAutoDial = [this](const BidNotice &question) {
        const bool yes = prompts().askYesNo(this, question);
        if (yes)
            AutoDial->setChecked(true);
        return yes;
    };
    const auto askBelowMinimum = [this](const BidNotice &question) { return prompts().askYesNo(this, question); };
    // Any outcome other than Refused closes the dialog as accepted.
    const BidSetup::Step step = m_setup.OKBid(entry(), askAutoDial, askBelowMinimum);
    if (step.outcome == BidSetup::Outcome::Refused) {
        // A No to the below-minimum question says nothing more: the amount box is there to change.
        if (!step.notice.text.isEmpty())
            prompts().message(this, step.notice);
        return;
    }
    done(QDialog::Accepted);
}

void BidForm::CancelBid_Click()
{
    if (m_busy)
        return;
    const BidSetup::Step step = m_setup.CancelBid();
    if (step.outcome == BidSetup::Outcome::Refused) {
        prompts().message(this, step.notice);
        return;
    }
    done(QDialog::Accepted);
}

QCoro::Task<> BidForm::ValidateBid_Click()
{
    if (m_busy)
        co_return;
    QString box = MaxBidAmt->text();
    // prepareValidation may rewrite the amount; the box is written only when it differs.
    const BidSetup::Step step = m_setup.prepareValidation(entry(), box);
    if (box != MaxBidAmt->text())
        MaxBidAmt->setText(box);
    if (step.outcome == BidSetup::Outcome::Refused)
        prompts().message(this, step.notice);
    // A refusal, or any other outcome that is not Done, stops before the exchange and leaves the
    // indicator unchanged.
    if (step.outcome != BidSetup::Outcome::Done)
        co_return;

    // Yellow "in progress" shows until a signal or the check below replaces it.
    showIndicator(0);
    // The dialog stays open while the exchange runs (see reject()), but may go all the same (the
    // program's end): the flag is set here and cleared only while the dialog lives.
    const QPointer<BidForm> self(this);
    m_busy = true;
    const ValidationResult result = co_await m_setup.ValidateBid();
    // Nothing of the dialog may be touched once it is gone, so the coroutine only returns.
    if (!self)
        co_return;
    m_busy = false;
    // A validation that ended without an outcome for the dialog (no sign-in, the item gone) is not
    // left showing "in progress".
    if (m_state.BidFormOpen && m_manual && result.outcome != ValidationResult::Outcome::Validated
        && result.outcome != ValidationResult::Outcome::Failed)
        showIndicator(2);
}

QCoro::Task<> BidForm::PlaceBid_Click()
{
    if (m_busy)
        co_return;
    const QPointer<BidForm> self(this);
    m_busy = true;
    const BidSetup::Step step = co_await m_setup.PlaceBid();
    // Gone with the program's end while the bid was out: nothing of it is touched, no box shown.
    if (!self)
        co_return;
    m_busy = false;
    if (step.outcome == BidSetup::Outcome::Refused)
        prompts().message(this, step.notice);
    // Outcomes other than Refused and Done leave the dialog open without a box.
    if (step.outcome == BidSetup::Outcome::Done)
        done(QDialog::Accepted);
}

void BidForm::Exit_Click()
{
    // The setup's exit step runs before the dialog closes as rejected.
    m_setup.Exit();
    done(QDialog::Rejected);
}
