#pragma once
// The keys the grid's rows sort by, shared by its sorting, its filters and
// the distinct values of its filter pop-ups.

#include "ui/Formats.h"

#include <QCollator>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace dalu::gridkeys {

constexpr QChar kCellSeparator(0x0001); // never typed, so no match spans two cells
constexpr double kMsPerDay = 86400000.0;

// Searched by the find text (ticks and masked texts are not).
bool searchable(ValueKind k);
bool isTicked(const QVariant& v);

// The value a number, date or tick column sorts by. A date is its day; a date
// and time the milliseconds of the day and time it shows (read as written, as
// its text reads, without the time zone arithmetic of an instant).
double numericKey(const QVariant& v, ValueKind kind);

// A row with its key's bits, ordered as unsigned integers: negatives flipped
// whole, positives above them; -0 and 0 are one key.
struct KeyedRow {
    uint64_t bits;
    int row;
};
uint64_t orderedBits(double key);
double keyOf(uint64_t bits);
// Sorts by the bits, rows of equal bits in their order (a radix sort).
void radixSort(std::vector<KeyedRow>& items);
// Row numbers 0..n-1 in the order of their keys, rows of equal keys in their
// own order.
std::vector<int> orderByKey(const std::vector<double>& key, bool descending);
bool sortsAsNumber(ValueKind k);
// French order, any case, numbers by value.
QCollator textCollator();

} // namespace dalu::gridkeys
