/*
 * Shows, updates and hides a small window in step with three signals of the data module. Losing
 * the connection opens it with the cause, each failed attempt rewrites the detail line, and
 * reconnecting hides it. The window does no reconnecting itself and is reused for the next loss.
 */
#include "ui/ConnectionNotice.h"

#include "data/Data1.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace dalu {

QString ConnectionNotice::lostText() {
    return QStringLiteral("La connexion au serveur est perdue.\n"
                          "Le programme se reconnecte tout seul ; ce qui est saisi reste dans "
                          "les fenêtres ouvertes.");
}

ConnectionNotice::ConnectionNotice(Data1& data, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmConnexionPerdue"));
    setWindowTitle(QStringLiteral("Serveur injoignable"));
    auto* column = new QVBoxLayout(this);
    auto* text = new QLabel(lostText(), this);
    text->setWordWrap(true);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0); // turns while it waits
    bar->setTextVisible(false);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setWordWrap(true);
    close_ = new QPushButton(QStringLiteral("Fermer"), this);
    close_->setObjectName(QStringLiteral("Fermer"));
    column->addWidget(text);
    column->addWidget(bar);
    column->addWidget(detail_);
    column->addWidget(close_, 0, Qt::AlignRight);
    setFixedWidth(420);

    // Hiding is enough to put the notice away for this outage: a failed attempt only changes the
    // text, and the window comes back at the next connectionLost.
    connect(close_, &QPushButton::clicked, this, [this] {
        dismissed_ = true;
        hide();
    });
    connect(&data, &Data1::connectionLost, this, [this](const QString& why) {
        dismissed_ = false;
        // The cause is set before place(), which sizes the window to its text and centres it from
        // that size.
        detail_->setText(QStringLiteral("Cause : ") + why.trimmed());
        place();
        show();
        raise();
    });
    connect(&data, &Data1::reconnectFailed, this,
            [this](int attempt, int nextMs, const QString& why) {
                // Only the first line of the reason is kept, so the message stays short. The wait
                // is rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms gives 1
                // rather than 0.
                detail_->setText(
                    QStringLiteral("Tentative %1 sans réponse (%2). Nouvel essai dans %3 s.")
                        .arg(attempt)
                        .arg(why.trimmed().section(QLatin1Char('\n'), 0, 0))
                        .arg((nextMs + 999) / 1000));
            });
    connect(&data, &Data1::reconnected, this, [this] { hide(); });
}

// Sizes first, because centring uses width() and height(). The available geometry leaves out
// taskbars and docks; without a screen the window stays where it is.
void ConnectionNotice::place() {
    adjustSize();
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

} // namespace dalu
