/*
 * Sorts database failures into lost connections and all others, by the code first and then by
 * words in the text. A loss goes to the one handler the whole program shares, and the caller
 * learns the verdict from the returned bool.
 */
#include "data/ConnectionLoss.h"

namespace dalu::connection {

namespace {
std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> h;
    return h;
}
} // namespace

bool isLoss(const QString& sqlcode, const QString& text) {
    if (sqlcode == QLatin1String("-902")) {
        // -902 is also the code of some refusals that leave the attachment
        // alive (a wrong password, a missing database file at connect time):
        // a loss always names the connection, the network or the shutdown.
        const QString t = text.toLower();
        // One word is enough beside this code: "Connection shutdown" is a loss, "Your user name
        // and password are not defined" is not.
        return t.contains(QLatin1String("connection")) || t.contains(QLatin1String("network")) ||
               t.contains(QLatin1String("shutdown")) || t.contains(QLatin1String("connexion"));
    }
    // Any other code, or none, needs a whole phrase; these stay in lower case to match the lowered
    // text.
    const QString t = text.toLower();
    return t.contains(QLatin1String("connection shutdown")) ||
           t.contains(QLatin1String("connection lost")) ||
           t.contains(QLatin1String("error reading data from the connection")) ||
           t.contains(QLatin1String("error writing data to the connection")) ||
           t.contains(QLatin1String("unable to complete network request"));
}

bool isLoss(const QSqlError& e) {
    return isLoss(e.nativeErrorCode(), e.databaseText() + QLatin1Char(' ') + e.driverText());
}

void setLossHandler(std::function<void(const QString&)> h) {
    // An empty function uninstalls the handler; noteFailure() still returns true for a loss.
    handler() = std::move(h);
}

bool noteFailure(const QString& sqlcode, const QString& text) {
    if (!isLoss(sqlcode, text)) return false;
    if (handler()) handler()(text);
    return true;
}

bool noteFailure(const QSqlError& e) {
    if (!isLoss(e)) return false;
    // The loss may have been recognised from the driver's text alone, so a blank database text
    // falls back to e.text().
    if (handler()) handler()(e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText());
    return true;
}

QString unreachableMessage() {
    return QStringLiteral("Le serveur est injoignable : rien n'a été enregistré.\n"
                          "Vos saisies sont gardées ; enregistrez de nouveau une fois la "
                          "connexion rétablie.");
}

} // namespace dalu::connection
