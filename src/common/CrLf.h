#pragma once
#include <QString>

// The line end of the page text, the logs and the files the program reads and writes.
inline const QString CrLf = QStringLiteral("\r\n");
