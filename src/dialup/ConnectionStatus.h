#pragma once
#include <QCoro/QCoroTask>
#include <QString>

class DialBackend;
class NetworkReachability;

// Whether the PC is on line, as the desktop knows it: the system's reachability (Qt's network
// information, where a backend for it is present) and the connection manager. ConnectionName gets the
// name of the connection the manager reports as the main one ("" when none or no manager); it must live
// until the answer is in. Every question has a deadline: the system's reachability not known in time
// counts as unknown, a manager that does not answer as off line, and the main loop runs on meanwhile.
QCoro::Task<bool> GetConStatus(NetworkReachability &system, const DialBackend *backend,
                               QString *ConnectionName = nullptr);
