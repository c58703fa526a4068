#pragma once
#include <QString>

// Sections of the settings store that parts of every layer read and write.
inline const QString OptionsSection = QStringLiteral("Options");
