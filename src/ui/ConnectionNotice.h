#pragma once
// What the user sees while the server is unreachable: a small window that
// stays on top, says the connection is lost and that the program reconnects
// by itself (with the attempt and the wait before the next), and closes by
// itself when the connection is back. "Fermer" puts it away; reconnection
// goes on and the status strip keeps saying it.

#include <QWidget>

class QLabel;
class QPushButton;

namespace dalu {

class Data1;

class ConnectionNotice : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionNotice(Data1& data, QWidget* parent = nullptr);

    static QString lostText(); // the first line, as shown
    QLabel* detail() const { return detail_; }
    QPushButton* closeButton() const { return close_; }

private:
    void place();

    QLabel* detail_;
    QPushButton* close_;
    bool dismissed_ = false;
};

} // namespace dalu
