#pragma once
// A drop-down list bound to a key while it shows a text: the rows of a
// RowSet (a company list keyed by NUM_ENTREPRISE showing "1 SONATRACH"), or a
// fixed list of texts. The list has no header and shows up to 20 rows. As the
// user types, the list drops down with only the rows whose text contains what
// is typed (case and accents aside), the matching part highlighted; Enter or a click picks a row.
// Escape in the open list closes the list only (the text goes back to the
// chosen row); with the list closed, Escape is the dialog's "Annuler".
//
// A typed text that is no row's text is refused (the box goes back to the
// chosen row) unless the combo accepts new texts (then the text is the key).

#include "data/RowSet.h"

#include <QComboBox>
#include <QVariant>

class QFrame;
class QListView;
class QSortFilterProxyModel;

namespace dalu {

class LookupListModel;
class LookupFilter;

class LookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit LookupCombo(QWidget* parent = nullptr);
    ~LookupCombo() override;

    // The rows offered; the key stays chosen when the new rows still hold it.
    void setRows(const RowSet& rows, const QString& keyColumn, const QString& textColumn);
    // A fixed list: each text is its own key.
    void setItems(const QStringList& texts);
    const RowSet& rows() const; // empty for a fixed list

    void setCaseSensitive(bool on);  // filtering and matching; off by default
    void setAcceptsNewText(bool on); // a typed text outside the list is kept
    void setUpperCase(bool on);      // what is typed is upper case

    // Null when nothing is chosen.
    QVariant key() const { return key_; }
    void setKey(const QVariant& key);
    // The chosen row (-1 for none, or for a new text), and its values.
    int currentRow() const;
    QVariant value(const QString& column) const;

    // Takes the typed text: empty clears, a row's text picks that row, anything
    // else is refused or kept as a new text. Done when the focus leaves.
    void commit();
    // The text last typed that matched no row of the list (refused): what a
    // message names; empty once a row is chosen or the box is emptied.
    QString refusedText() const { return refused_; }

    // The drop-down list.
    void showPopup() override;
    void hidePopup() override;
    bool isListVisible() const;
    QListView* listView() const { return view_; }
    QStringList listedTexts() const; // what the open list shows, in order
    QString filterText() const;

signals:
    void keyChanged(const QVariant& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void onTextEdited(const QString& text);
    void openList(const QString& filter);
    void placeList();
    void pick(const QModelIndex& proxyIndex);
    void choose(int row, const QVariant& key);
    void showKeyText();
    QString keyText() const; // what the box shows for the chosen key
    bool isTyping() const;   // the box holds a text not yet taken
    void afterReset(bool typing, bool listWasOpen);
    bool textMatches(const QString& a, const QString& b) const;

    LookupListModel* model_;
    LookupFilter* proxy_;
    QFrame* popup_;
    QListView* view_;
    QVariant key_;
    QString refused_;
    QString filter_;
    int row_ = -1;
    bool acceptsNew_ = false;
    bool upper_ = false;
    Qt::CaseSensitivity cs_ = Qt::CaseInsensitive;
};

} // namespace dalu
