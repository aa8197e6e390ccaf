#pragma once
// The account chooser of the payment editors: a LookupCombo over the shared
// account list of the data module (COMPTE1), offered again only when the
// names change, so a balance that moved leaves what the user is typing in
// the box alone.

class QWidget;

namespace dalu {

class Data1;
class LookupCombo;
class RowSet;

namespace accountChooser {
// Offers the account names of `comptes` in `combo`, unless it offers the
// same names already.
void offer(LookupCombo* combo, const RowSet& comptes);
// A combo named COMPTE1 over the shared list, following its changes; opens
// the list when no screen has (it stays open, as the shared list does).
LookupCombo* make(Data1& data, QWidget* parent = nullptr);
} // namespace accountChooser

} // namespace dalu
