#pragma once
#include <QString>

class DialBackend;

// Whether the PC is on line, as the desktop knows it: Qt's network information (the system's own
// reachability, where a backend for it is present) and the connection manager. ConnectionName gets the
// name of the connection the manager reports as the main one ("" when none or no manager).
bool GetConStatus(const DialBackend *backend, QString *ConnectionName = nullptr);
