#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// Opens a local file in the desktop's program for its kind (xdg-open) and learns whether that worked.
// Starting the opener is not enough: it may start and then find no program for the file. Its answer
// is awaited with the main loop running, never blocking it: an opener that ends with 0 has opened the
// file; one that ends otherwise, or can't be started, has not. An opener still running after `settle`
// has handed the file to a program that runs in its place (the generic opener runs the program itself,
// for as long as it is open): the file counts as open, and the opener is left to run on.
namespace DocumentOpener {

inline constexpr std::chrono::milliseconds DefaultSettle{5000};

QCoro::Task<bool> open(QString path, std::chrono::milliseconds settle = DefaultSettle);

} // namespace DocumentOpener
