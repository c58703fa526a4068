#pragma once
#include "common/Setting.h"

#include <QStringList>

// Every key of the settings store QLRev12, one declaration each: section, name, value form and the
// default its readers get when it is missing. Where the table of keys names a different default for a
// particular reader, that reader's variant is declared next to the key, with the reason.
//
// The site hosts the program talks to (section "Hosts") are declared with the site table in
// net/SiteHosts and net/SiteTable.
namespace Keys {

// ---- Options: program options, window geometry, start-up and update state ----
namespace Options {
inline const QString Section = QStringLiteral("Options");

// 1: an item page that asks for the adult-content sign-in gets the member signed in for it.
inline const Setting<bool> AdultLogin{Section, QStringLiteral("AdultLogin"), false};
// What grid column 3 shows: 0 the remaining time, 1 the end date and time.
inline const Setting<qint64> AEType{Section, QStringLiteral("AEType"), 0};
// The alarm word copied into an item when its alarm is switched on.
inline const Setting<qint64> AlarmValues{Section, QStringLiteral("AlarmValues"), 0};
// 1: pages open in the alternate browser (its program path in AltBrowserPath).
inline const Setting<bool> AltBrowser{Section, QStringLiteral("AltBrowser"), false};
inline const Setting<QString> AltBrowserPath{Section, QStringLiteral("AltBrowserPath"), {}};
// 1: item numbers found on the clipboard are added.
inline const Setting<bool> AutoAdd{Section, QStringLiteral("AutoAdd"), false};
// The whole of one site exchange may take at most this long, tries, redirects and a trickling body
// included (0 or less, or over a day: the default); and the largest answer body taken, in bytes, far
// above any real item page.
inline const Setting<qint64> ExchangeDeadlineSecs{Section, QStringLiteral("ExchangeDeadlineSecs"), 120};
inline const Setting<qint64> MaxPageBytes{Section, QStringLiteral("MaxPageBytes"), 4 * 1024 * 1024};
// 1: the item comment window opens after an item has been added. The comment window's own box shows it
// ticked when the key is missing.
inline const Setting<bool> AutoComment{Section, QStringLiteral("AutoComment"), false};
inline const Setting<bool> AutoCommentInCommentWindow = AutoComment.withDefault(true);
// Connection type: 0 the system's default connection, 1 the chosen dial-up entry, 2 DSL or cable, 3 the
// recorded dialing macro.
inline const Setting<qint64> AutoDialType{Section, QStringLiteral("AutoDialType"), 0};
// Start with the desktop session: empty off, "0" normal window, "1" minimised.
inline const Setting<QString> AutoRun{Section, QStringLiteral("AutoRun"), {}};
// Scope of the automatic refresh: 0 all items, 1 the current category, 2 the selected item.
inline const Setting<qint64> AutoUpdateOpt{Section, QStringLiteral("AutoUpdateOpt"), 0};
// 1: the automatic refresh is switched on at start-up.
inline const Setting<bool> AutoUpdateStart{Section, QStringLiteral("AutoUpdateStart"), false};
// 1: the clock is set before each automatic refresh run.
inline const Setting<bool> AutoUpdateSync{Section, QStringLiteral("AutoUpdateSync"), false};
// 1: exiting while bids are pending asks first. A missing key gives no question on exit, while the Setup
// dialog shows the box ticked (and so stores "1").
inline const Setting<bool> BidsPendWarning{Section, QStringLiteral("BidsPendWarning"), false};
inline const Setting<bool> BidsPendWarningInSetup = BidsPendWarning.withDefault(true);
// Feedback window: the last chosen comment list and the chosen comments.
inline const Setting<qint64> BuySellIndex{Section, QStringLiteral("BuySellIndex"), 0};
inline const Setting<qint64> FeedbackBuyer{Section, QStringLiteral("FeedbackBuyer"), 0};
inline const Setting<qint64> FeedbackSeller{Section, QStringLiteral("FeedbackSeller"), 0};
// 1: look for a newer program version at start-up. The Setup dialog stores "1" when the key is missing.
inline const Setting<bool> ChkUpdates{Section, QStringLiteral("ChkUpdates"), true};
// 1: set the clock at start-up and before bids.
inline const Setting<bool> ClockSet{Section, QStringLiteral("ClockSet"), false};
// Grid colours.
inline const Setting<Colour> ColorBid{Section, QStringLiteral("ColorBid"), Colour{65535}};          // yellow
inline const Setting<Colour> ColorIntel{Section, QStringLiteral("ColorIntel"), Colour{16776960}};   // cyan
inline const Setting<Colour> ColorVal{Section, QStringLiteral("ColorVal"), Colour{33023}};          // orange
inline const Setting<Colour> ColorHiBid{Section, QStringLiteral("ColorHiBid"), Colour{65280}};      // green
inline const Setting<Colour> ColorOutBid{Section, QStringLiteral("ColorOutBid"), Colour{255}};      // red
inline const Setting<Colour> ColorGrid{Section, QStringLiteral("ColorGrid"), Colour{16777215}};     // white
// The item comment window's place in twips (default: where it is).
inline const Setting<qint64> CommentPosLeft{Section, QStringLiteral("CommentPosLeft"), 0};
inline const Setting<qint64> CommentPosTop{Section, QStringLiteral("CommentPosTop"), 0};
// Minutes before an auction end at which the automatic dial starts (5 to 60).
inline const Setting<qint64> ConnectTime{Section, QStringLiteral("ConnectTime"), 5};
// Name of the Searches entry the toolbar's search button uses; empty: the site's search page.
inline const Setting<QString> DefaultSearch{Section, QStringLiteral("DefaultSearch"), {}};
// Minutes after an auction end at which the automatic hang-up comes (1 to 60).
inline const Setting<qint64> HangupTime{Section, QStringLiteral("HangupTime"), 2};
// The page opened when an automatic connection is due on a DSL or cable connection.
inline const Setting<QString> HomePage{Section, QStringLiteral("HomePage"), {}};
// 1: the program's browser window fills the desktop's work area.
inline const Setting<bool> IEFull{Section, QStringLiteral("IEFull"), false};
// Installation date, revision and version (shown in the About display and the problem report).
inline const Setting<QString> Installed{Section, QStringLiteral("Installed"), {}};
inline const Setting<QString> InstallRevision{Section, QStringLiteral("InstallRevision"), {}};
inline const Setting<QString> InstallVersion{Section, QStringLiteral("InstallVersion"), {}};
// Bid set-up dialog: the last auto-dial choice and the last lead time in seconds (also the lead time
// of bids requested by mail).
inline const Setting<bool> LastAutoDial{Section, QStringLiteral("LastAutoDial"), false};
inline const Setting<qint64> LastBidTime{Section, QStringLiteral("LastBidTime"), 15};
// The member ID that becomes the current member at start-up.
inline const Setting<QString> LastUser{Section, QStringLiteral("LastUser"), {}};
// Scope of a refresh started from the toolbar: 0 all items, 1 follow AutoUpdateOpt.
inline const Setting<qint64> ManualOption{Section, QStringLiteral("ManualOption"), 0};
// Dial attempts of the automatic dial (1 to 99) and the seconds between them (1 to 99).
inline const Setting<qint64> MaxAttempts{Section, QStringLiteral("MaxAttempts"), 3};
inline const Setting<qint64> RetryDialTime{Section, QStringLiteral("RetryDialTime"), 30};
// The main window's normal place and size in twips (left and top default to centred on the screen) and
// its state at the last exit: 0 normal, 1 minimised, 2 maximised.
inline const Setting<qint64> NormalHeight{Section, QStringLiteral("NormalHeight"), 5100};
inline const Setting<qint64> NormalWidth{Section, QStringLiteral("NormalWidth"), 10000};
inline const Setting<qint64> NormalLeft{Section, QStringLiteral("NormalLeft"), 0};
inline const Setting<qint64> NormalTop{Section, QStringLiteral("NormalTop"), 0};
inline const Setting<qint64> WindowState{Section, QStringLiteral("WindowState"), 0};
// Minutes between automatic refreshes (hours × 60 + minutes). Start-up stores "60" when the key is empty;
// the menu toggle reads a missing key as 0 (and refuses to start), the Setup dialog shows 60.
inline const Setting<qint64> Refresh{Section, QStringLiteral("Refresh"), 0};
inline const Setting<qint64> RefreshInSetup = Refresh.withDefault(60);
inline constexpr qint64 RefreshAtStartUp = 60;
// The About box's service prompt: the debug code (typed with the version's last two digits after it) and
// the two codes that start an update without the version check (direct) or with the update information.
inline const Setting<QString> ServiceDebugCode{Section, QStringLiteral("ServiceDebugCode"), QStringLiteral("QLDEBUG")};
inline const Setting<QString> ServiceDirectUpdateCode{Section, QStringLiteral("ServiceDirectUpdateCode"),
                                                      QStringLiteral("QLDU")};
inline const Setting<QString> ServiceInformationUpdateCode{Section, QStringLiteral("ServiceInformationUpdateCode"),
                                                           QStringLiteral("QLIU")};
// 1: sound effects on. A missing key: every sound request plays nothing, while the status line's sound
// icon starts on.
inline const Setting<bool> Sound{Section, QStringLiteral("Sound"), false};
inline const Setting<bool> SoundIconAtStartUp = Sound.withDefault(true);
// 1: keep a taskbar button when minimised; 0: hide to the notification area.
inline const Setting<bool> Taskbar{Section, QStringLiteral("Taskbar"), false};
// Clock source: 0 the daytime servers, 1 the site's time page.
inline const Setting<qint64> TimeSync{Section, QStringLiteral("TimeSync"), 0};
// History of applied program updates; 1 = an update has just been installed (the first tick shows its
// notes and stores 0); time of the last version check.
inline const Setting<QString> UpdateHistory{Section, QStringLiteral("UpdateHistory"), {}};
// The Ed25519 public key (Base64) that program updates must be signed with; empty: the built-in key
// (UpdateVerify::DefaultPublicKey), so a key can be replaced without a new program.
inline const Setting<QString> UpdatePublicKey{Section, QStringLiteral("UpdatePublicKey"), {}};
// The update server's base address; empty: the program's own (its text table). HTTPS, except plain
// http:// to a loopback host (the simulated site).
inline const Setting<QString> UpdateServer{Section, QStringLiteral("UpdateServer"), {}};
inline const Setting<qint64> UpdateStatus{Section, QStringLiteral("UpdateStatus"), 0};
inline const Setting<QString> VerChkTime{Section, QStringLiteral("VerChkTime"), QStringLiteral("1")};
// The main window's handle, written at start-up.
inline const Setting<QString> WHwnd{Section, QStringLiteral("WHwnd"), {}};
// Keys that were built into the program, kept as settings whose defaults are those values (empty: the
// built-in value): the text table's passphrase and the cycle of the old password scramble.
inline const Setting<QString> TextTableKey{Section, QStringLiteral("TextTableKey"), {}};
inline const Setting<QString> ScrambleCycle{Section, QStringLiteral("ScrambleCycle"), {}};
} // namespace Options

// ---- Locale: the chosen site with its row of the site table, the clock display ----
namespace Locale {
inline const QString Section = QStringLiteral("Locale");

// The chosen site: 0 US, 1 Australia, 2 Canada, 3 United Kingdom, 4 Austria, 5 Belgium-French,
// 6 Belgium-Dutch, 7 France, 8 Germany, 9 Italy, 10 Netherlands, 11 Spain, 12 Switzerland, 13 Taiwan.
inline const Setting<qint64> SiteIndex{Section, QStringLiteral("SiteIndex"), 0};
// The chosen site's row, written whenever the site is chosen. The address defaults are the US row's
// (SiteTable::row(0, settings)), which depend on the Hosts settings, so their readers pass them.
inline const Setting<QString> HomeSite{Section, QStringLiteral("HomeSite"), {}};
inline const Setting<QString> HomeTitle{Section, QStringLiteral("HomeTitle"), QStringLiteral("eBay Home")};
inline const Setting<QString> SearchURL{Section, QStringLiteral("SearchURL"), {}};
inline const Setting<QString> SearchTitle{Section, QStringLiteral("SearchTitle"), QStringLiteral("eBay Search")};
inline const Setting<QString> Currency{Section, QStringLiteral("Currency"), QStringLiteral("US")};
inline const Setting<QString> CGI{Section, QStringLiteral("CGI"), {}};
inline const Setting<QString> Day{Section, QStringLiteral("Day"), QStringLiteral("Day")};
inline const Setting<QString> MyeBay{Section, QStringLiteral("MyeBay"), {}};
// Time-zone state at the last check: "1" standard time, "2" daylight time.
inline const Setting<QString> LastTZI{Section, QStringLiteral("LastTZI"), {}};
// 1: the clock shows seconds. Clock format: 0 follow the locale, 1 12-hour, 2 24-hour.
inline const Setting<bool> ShowSecs{Section, QStringLiteral("ShowSecs"), true};
inline const Setting<qint64> TimeFormat{Section, QStringLiteral("TimeFormat"), 0};
} // namespace Locale

// ---- Remote: the mail account and remote control by mail ----
namespace Remote {
inline const QString Section = QStringLiteral("Remote");

// The mail account: the POP3 user, the SMTP sign-in name and the sender address; its password.
inline const Setting<QString> ActName{Section, QStringLiteral("ActName"), {}};
inline const Setting<Secret> ActPass{Section, QStringLiteral("ActPass"), {}};
inline const Setting<QString> ActPOP3Server{Section, QStringLiteral("ActPOP3Server"), {}};
inline const Setting<QString> ActPOP3Port{Section, QStringLiteral("ActPOP3Port"), QStringLiteral("110")};
inline const Setting<QString> ActSMTPServer{Section, QStringLiteral("ActSMTPServer"), {}};
inline const Setting<QString> ActSMTPPort{Section, QStringLiteral("ActSMTPPort"), QStringLiteral("25")};
// 1: the account's password may go to a mail server that offers no encryption (off: such a server is
// refused before any password is sent).
inline const Setting<bool> AllowPlainAuth{Section, QStringLiteral("AllowPlainAuth"), false};
// 1: sign in to the SMTP server before sending.
inline const Setting<bool> AuthReq{Section, QStringLiteral("AuthReq"), true};
// Minutes between checks for remote-control mail.
inline const Setting<QString> EmailChkInterval{Section, QStringLiteral("EmailChkInterval"), QStringLiteral("20")};
// 1: remote control by mail on.
inline const Setting<bool> EnableRem{Section, QStringLiteral("EnableRem"), false};
// The subject line that marks a remote-control mail.
inline const Setting<QString> RemSubject{Section, QStringLiteral("RemSubject"), {}};
// 1: remote-control mail only from an address listed for one of the members.
inline const Setting<bool> ValidEM{Section, QStringLiteral("ValidEM"), false};
} // namespace Remote

// ---- Sounds: the wave file's base name of each sound event (default: the event's own name) ----
namespace Sounds {
inline const QString Section = QStringLiteral("Sounds");
// The events: an item number from the clipboard, an item added, a failure or outbid, the end-of-auction
// alarm, general notices, won, lost.
inline const QStringList &events()
{
    static const QStringList e = {QStringLiteral("AddItem"), QStringLiteral("DLComplete"), QStringLiteral("Alert"),
                                  QStringLiteral("ClockAlarm"), QStringLiteral("General"), QStringLiteral("Win"),
                                  QStringLiteral("Lose")};
    return e;
}
inline Setting<QString> of(const QString &event)
{
    return Setting<QString>(Section, event, event);
}
} // namespace Sounds

// ---- Debug: the switches of the debug menu ("True" / "False", default off) ----
namespace Debug {
inline const QString Section = QStringLiteral("Debug");
// Debug mode at start-up; keeps the cookie jar between runs.
inline const Setting<bool> NonSession{Section, QStringLiteral("NonSession"), false, FlagText::TrueFalse};
inline const Setting<bool> HTTP{Section, QStringLiteral("HTTP"), false, FlagText::TrueFalse};
inline const Setting<bool> IFN{Section, QStringLiteral("IFN"), false, FlagText::TrueFalse};
inline const Setting<bool> AddItemPage{Section, QStringLiteral("AddItemPage"), false, FlagText::TrueFalse};
inline const Setting<bool> UpdateItemPage{Section, QStringLiteral("UpdateItemPage"), false, FlagText::TrueFalse};
inline const Setting<bool> ValidateItemPage{Section, QStringLiteral("ValidateItemPage"), false, FlagText::TrueFalse};
} // namespace Debug

// ---- DUN: the dial-up entry and its credentials, the default dial credentials ----
namespace DUN {
inline const QString Section = QStringLiteral("DUN");

inline const Setting<QString> ConName{Section, QStringLiteral("ConName"), {}};
inline const Setting<qint64> Conidx{Section, QStringLiteral("Conidx"), 0};
inline const Setting<QString> Username{Section, QStringLiteral("Username"), {}};
inline const Setting<Secret> Password{Section, QStringLiteral("Password"), {}};
inline const Setting<QString> Phone{Section, QStringLiteral("Phone"), {}};
inline const Setting<QString> DefaultUser{Section, QStringLiteral("DefaultUser"), {}};
inline const Setting<Secret> DefaultPassword{Section, QStringLiteral("DefaultPassword"), {}};
inline const Setting<QString> DefaultPhone{Section, QStringLiteral("DefaultPhone"), {}};
// 1: always dial with the default credentials.
inline const Setting<bool> DefaultStatus{Section, QStringLiteral("DefaultStatus"), false};
} // namespace DUN

// ---- The member accounts ----
// One key per member ID in lower case: the member's password, protected. The section's keys are the
// list of accounts.
inline const SettingSection<Secret> Users{QStringLiteral("Users"), {}};
// One key per member: 1 = the password is asked before the account is used.
inline const SettingSection<bool> LogIn{QStringLiteral("LogIn"), false};
// One key per member: never written, deleted with the member.
inline const SettingSection<QString> AdultLogin{QStringLiteral("AdultLogin"), {}};

// ---- Categories, links and searches ----
// One key per item category: 1 the current one, 0 the others.
inline const SettingSection<bool> Categories{QStringLiteral("Categories"), false};
inline const QString DefaultCategory = QStringLiteral("General");
// One key per entry of the links and searches menus: its address.
inline const SettingSection<QString> Links{QStringLiteral("Links"), {}};
inline const SettingSection<QString> Searches{QStringLiteral("Searches"), {}};

// ---- The member's own section (named by the member ID): notification addresses, remote password ----
namespace Member {
// Address i (0 "Work", 1 "Other", 2 "Cell"), whether result mails go to it, and whether they are the
// short form.
inline MemberSetting<QString> Email(int i)
{
    return MemberSetting<QString>(QStringLiteral("Email") + QString::number(i), {});
}
inline MemberSetting<bool> EmailEn(int i)
{
    return MemberSetting<bool>(QStringLiteral("EmailEn") + QString::number(i), false);
}
inline MemberSetting<bool> EmailVer(int i)
{
    return MemberSetting<bool>(QStringLiteral("EmailVer") + QString::number(i), false);
}
// 1: an outbid found by a refresh queues an outbid notice for the member.
inline const MemberSetting<bool> EmailAutoOutBid{QStringLiteral("EmailAutoOutBid"), false};
// The member's remote-control password.
inline const MemberSetting<Secret> RemPass{QStringLiteral("RemPass"), {}};
} // namespace Member

} // namespace Keys
