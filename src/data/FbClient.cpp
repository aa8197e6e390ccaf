/*
 * Calls the client library's C interface directly, on short-lived attachments of its own. A
 * typical call packs the login into a parameter block of tagged bytes, attaches, does one job and
 * detaches. The library returns non-zero on failure and describes it in a status vector, which
 * must be turned into text before another call reuses the vector. That text is thrown as DbError
 * or handed back through `error`. The signal hook differs: once registered, it stays for the life
 * of the process.
 */
#include "data/FbClient.h"

#include "data/DbError.h"

#include <ibase.h>
#include <string>

namespace dalu::fb {
namespace {

// fb_interpret writes one message per call, moves `p` past it and returns 0 at the end of the
// vector.
QString statusText(const ISC_STATUS* status) {
    QStringList parts;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p) > 0) parts << QString::fromLocal8Bit(buf);
    return parts.join(QLatin1Char('\n'));
}

// One item of a parameter block: tag byte, length byte, then the text. The length counts UTF-8
// bytes, so "é" counts 2.
void addString(std::string& dpb, char tag, const QString& v) {
    const QByteArray b = v.toUtf8();
    dpb += tag;
    dpb += static_cast<char>(b.size());
    dpb.append(b.constData(), static_cast<size_t>(b.size()));
}

// A page size of 0 means an existing database: only the login and character set go in. Above 0,
// the items that shape a new database follow.
std::string connectionBlock(const ConnectionSettings& s, int pageSize) {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    addString(dpb, isc_dpb_user_name, s.user);
    addString(dpb, isc_dpb_password, s.password);
    addString(dpb, isc_dpb_lc_ctype, QStringLiteral("UTF8"));
    if (pageSize > 0) {
        addString(dpb, isc_dpb_set_db_charset, QStringLiteral("UTF8"));
        dpb += static_cast<char>(isc_dpb_page_size);
        dpb += static_cast<char>(4);
        // Numbers go lowest byte first: 16384 (0x4000) is written 00 40 00 00.
        for (int i = 0; i < 4; ++i) dpb += static_cast<char>((pageSize >> (8 * i)) & 0xff);
        // Forced writes stay off while the schema is laid down (every DDL
        // statement commits); DatabaseCreator turns them on afterwards.
        dpb += static_cast<char>(isc_dpb_force_write);
        dpb += static_cast<char>(1);
        dpb += static_cast<char>(0);
        dpb += static_cast<char>(isc_dpb_sql_dialect);
        dpb += static_cast<char>(4);
        // Dialect 3 in the same byte order. The explicit length keeps the zero bytes, at which a
        // plain C string would end.
        dpb += std::string("\x03\x00\x00\x00", 4);
    }
    return dpb;
}

// Attached to the database of `s` with its login. Throws DbError.
isc_db_handle attach(const ConnectionSettings& s) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const std::string dpb = connectionBlock(s, 0);
    const QByteArray target = s.target().toUtf8();
    // The 0 tells the library that the name ends at its zero byte. The block can contain zero
    // bytes, so it is passed with its size.
    if (isc_attach_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                            dpb.data()))
        throw DbError(statusText(status));
    return db;
}

} // namespace

void createDatabase(const ConnectionSettings& s, int pageSize) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const std::string dpb = connectionBlock(s, pageSize);
    const QByteArray target = s.target().toUtf8();
    if (isc_create_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                            dpb.data(), 0))
        throw DbError(statusText(status));
    // Creating a database leaves it attached, so it is released here.
    isc_detach_database(status, &db);
}

void setForcedWrites(const ConnectionSettings& s, bool on) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    std::string dpb = connectionBlock(s, 0);
    // The setting travels with the attach, which applies it; it stays in the database after the
    // detach.
    dpb += static_cast<char>(isc_dpb_force_write);
    dpb += static_cast<char>(1);
    dpb += static_cast<char>(on ? 1 : 0);
    const QByteArray target = s.target().toUtf8();
    if (isc_attach_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                            dpb.data()))
        throw DbError(statusText(status));
    isc_detach_database(status, &db);
}

void dropDatabase(const ConnectionSettings& s) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = attach(s);
    if (isc_drop_database(status, &db)) {
        // The text is taken before the detach, which writes to the same status vector.
        const QString text = statusText(status);
        isc_detach_database(status, &db);
        throw DbError(text);
    }
}

QString plan(const ConnectionSettings& s, const QString& sql) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = attach(s);
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    QString out, error;
    const QByteArray text = sql.toUtf8();
    char items[] = {isc_info_sql_get_plan};
    std::string info(65536, '\0');
    // The chain stops at the first failure, with its error in `status` and the handles not yet
    // obtained still 0. Preparing is enough for the server to choose a plan.
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr) ||
        isc_dsql_allocate_statement(status, &db, &stmt) ||
        isc_dsql_prepare(status, &tr, &stmt, 0, text.constData(), 3, nullptr) ||
        isc_dsql_sql_info(status, &stmt, sizeof items, items, static_cast<short>(info.size() - 1),
                          info.data())) {
        error = statusText(status);
    } else if (info[0] == isc_info_sql_get_plan) {
        // The reply is the item byte, a two-byte length, then the text, hence the offsets 1 and 3.
        const int length = isc_vax_integer(info.data() + 1, 2);
        out = QString::fromUtf8(info.data() + 3, length).trimmed();
    }
    // Clean-up runs after success and failure alike, with its own status vector. The attachment
    // goes last because the statement and transaction belong to it.
    ISC_STATUS_ARRAY ignored{};
    if (stmt) isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
    if (tr) isc_rollback_transaction(ignored, &tr);
    isc_detach_database(ignored, &db);
    if (!error.isEmpty()) throw DbError(error);
    return out;
}

bool canAttach(const ConnectionSettings& s, int connectTimeout, QString* error) {
    std::string dpb = connectionBlock(s, 0);
    // With 0 the item is left out and the library's own timeout holds; 10 seconds is written 0A 00
    // 00 00.
    if (connectTimeout > 0) {
        dpb += static_cast<char>(isc_dpb_connect_timeout);
        dpb += static_cast<char>(4);
        for (int i = 0; i < 4; ++i)
            dpb += static_cast<char>((connectTimeout >> (8 * i)) & 0xff);
    }
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const QByteArray target = s.target().toUtf8();
    if (isc_attach_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                            dpb.data())) {
        if (error) *error = statusText(status);
        return false;
    }
    isc_detach_database(status, &db);
    return true;
}

namespace {
void (*g_onSignal)() = nullptr;
int shutdownCallback(const int reason, const int, void*) {
    if (reason == fb_shutrsn_signal && g_onSignal) g_onSignal();
    return 0;
}
} // namespace

void onSignalShutdown(void (*onSignal)()) {
    static bool registered = false;
    g_onSignal = onSignal;
    // The callback reads the pointer when it runs, so a later call only has to replace it. A
    // failed registration leaves the flag false and the next call tries again.
    if (registered) return;
    ISC_STATUS_ARRAY status{};
    registered = fb_shutdown_callback(status, shutdownCallback, fb_shut_postproviders, nullptr) == 0;
}

bool credentialsAccepted(const QString& server, const QString& user, const QString& password,
                         QString* error) {
    std::string spb;
    spb += static_cast<char>(isc_spb_version);
    spb += static_cast<char>(isc_spb_current_version);
    addString(spb, isc_spb_user_name, user);
    addString(spb, isc_spb_password, password);
    ISC_STATUS_ARRAY status{};
    isc_svc_handle svc = 0;
    // The service manager needs no database, so a login can be checked before one exists: "host"
    // gives "host:service_mgr".
    const QByteArray name = (server + QStringLiteral(":service_mgr")).toUtf8();
    if (isc_service_attach(status, 0, name.constData(), &svc, static_cast<unsigned short>(spb.size()),
                           spb.data())) {
        if (error) *error = statusText(status);
        return false;
    }
    isc_service_detach(status, &svc);
    return true;
}

void changePassword(const QString& server, const QString& user, const QString& oldPassword,
                    const QString& newPassword, const QString& scratchFolder) {
    ConnectionSettings s;
    s.server = server;
    s.user = user;
    s.password = oldPassword;
    s.database = scratchFolder + QStringLiteral("/dalu_password_change.fdb");
    // The statement needs an attachment, which the scratch database provides. If the old login is
    // refused, this throws before there is anything to clean up.
    createDatabase(s);
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    const std::string dpb = connectionBlock(s, 0);
    const QByteArray target = s.target().toUtf8();
    QString failure;
    if (isc_attach_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                            dpb.data())) {
        failure = statusText(status);
    } else {
        QString quoted = newPassword;
        // The password is written into the statement as a literal, so its quotes are doubled: a'b
        // becomes 'a''b'.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        QString quotedUser = user;
        quotedUser.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QByteArray sql = (QStringLiteral("ALTER USER \"") + quotedUser.toUpper() +
                                QStringLiteral("\" PASSWORD '") + quoted + QStringLiteral("'"))
                                   .toUtf8();
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr) ||
            isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr) ||
            isc_commit_transaction(status, &tr))
            failure = statusText(status);
        // A successful commit sets `tr` to 0, so a value left here means a step failed. Its text
        // is already copied, and the vector can be reused.
        if (tr) isc_rollback_transaction(status, &tr);
        // Dropped through the open attachment: a new login with the old password would fail once
        // the change is committed.
        isc_drop_database(status, &db);
    }
    if (!failure.isEmpty()) {
        // After a failed attach the scratch database still exists and is removed here. After a
        // failed statement it is normally gone already, so this attempt fails too; its error is
        // swallowed so that the first one is thrown.
        try {
            dropDatabase(s);
        } catch (const DbError&) {
        }
        throw DbError(failure);
    }
}

} // namespace dalu::fb
