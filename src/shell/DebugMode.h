#pragma once
#include <QString>

struct AppState;
class IniFile;

// Debug mode for support work: while it is on, fetched pages are dumped and exchanges logged into the
// folder "Debug" beside the program, as the debug menu's switches (settings section Debug) choose. It
// starts with the run when Debug\NonSession is set, or from the About box's service prompt.
namespace DebugMode {

// Debug mode for this run only (the service prompt's debug code): the next start is a normal one.
void enter(AppState &state);
// "Exit Debug Mode": off, and the next start is a normal one.
void exit(AppState &state);
// "Clear Logs": every file in the "Debug" folder goes.
void clearLogs(AppState &state);
// "Clear Cookies": the member cookie jar file goes.
void clearCookies(AppState &state);

QString folder(const AppState &state);
QString cookieJarFile(const AppState &state);

// The service prompt's answer (compared upper-cased): the debug code followed by the last two
// characters of the version, or an answer that begins with one of the two update codes.
enum class ServiceCode { None, Debug, DirectUpdate, InformationUpdate };
ServiceCode serviceCode(const IniFile &settings, const QString &answer);

} // namespace DebugMode
