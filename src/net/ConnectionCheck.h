#pragma once
#include <QCoro/QCoroTask>

struct AppState;

// Whether the internet can be reached: a TCP connection to the site's web host (Hosts: the home host,
// on its own port when the setting names one, else port 80), given up after waitMs. Logs
// "Checking Internet Connection 0.123 - Connected" with the seconds it took, or "Checking Internet
// Connection - No Internet Connection Detected". The connection is closed at once; nothing is sent.
QCoro::Task<bool> GetConStatusAlt(AppState &state, int waitMs = 5000);
