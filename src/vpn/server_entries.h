#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

// How server entries are made from the probe's text and how rows show them.
// An entry is a probe line + "#" + its position 1..10 ("192.0.2.7:443#4").
namespace ServerEntries {
constexpr int listSize = 10;
constexpr int premiumCount = 7;  // entries 1..7 are the premium group, 8..10 the free one

inline const QColor premiumSignal = QColor(0xFF4CAF50);  // green
inline const QColor freeSignal = QColor(0xFFFFB300);     // amber

// The probe's text: trailing white space removed, split at every "\n" (a carriage return
// stays part of its line).
QStringList probeLines(const QString &text);
// Line i becomes line + "#" + (i + 1).
QStringList tagged(const QStringList &lines);
// "#" + the text after the last ".", every ":" replaced by "#": 192.0.2.7:443#4 → #7#443#4.
QString label(const QString &entry);
// The text after the last "#" as an integer, or nothing.
std::optional<int> number(const QString &entry);
// The current-entry row's signal: green for numbers up to 7, amber otherwise.
QColor signalFor(const QString &entry);
}  // namespace ServerEntries
