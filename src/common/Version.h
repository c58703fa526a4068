#pragma once
#include <QString>

// The product's name and version as the window, the log and the update check show them.
namespace Product {
inline const QString Name = QStringLiteral("Quillon II");
inline const QString Version = QStringLiteral(QUILLON_VERSION); // from the build: 2.0.0.30
inline const QString Revision = QStringLiteral("1");
} // namespace Product
