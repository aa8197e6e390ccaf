#pragma once
// A free text box that suggests the values already used (reasons, remarks):
// any text may be typed; the drop-down list and a popup that matches
// anywhere in the text, case and accents aside, offer the known values. Nothing is
// picked for the user: a typed text stays as typed unless a suggestion is
// chosen. The suggestions are read again each time the box is entered, so
// a value another workstation saved a moment ago is offered.

#include <QComboBox>
#include <QStringList>
#include <functional>

namespace dalu {

class SuggestionCombo : public QComboBox {
    Q_OBJECT
public:
    explicit SuggestionCombo(QWidget* parent = nullptr);

    // Where the suggestions come from; read now and on each entry. A read
    // that throws DbError is reported and the previous list stays.
    void setSource(std::function<QStringList()> read);
    void refresh();

    // Replaces the list; the typed text stays.
    void setSuggestions(const QStringList& values);
    QStringList suggestions() const;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    std::function<QStringList()> read_;
};

} // namespace dalu
